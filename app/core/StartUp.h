#pragma once
// The program's entry routine: the claim on the program's files, settings root and per-user
// folder, the hidden main window with its first run, the splash window (whose load step runs the
// main window's one-time set-up), the help folder, default window positions, then the splash or
// the tips window.

// How a start went.
enum class StartOutcome {
  Running,       // this process is the program on its files
  HandedOver,    // the program already running on the same files took the command line
  NotAnswering,  // the program already running on the same files did not answer, or this start cannot
                 // reach it; the user was told
};

// Runs once, before the event loop. Running: the windows of the start are shown. Otherwise the
// start touched none of the files and the process ends.
StartOutcome StartUp();

// The steps of StartUp that make this process the one program on its files: the settings folder
// before any setting is read, and the user data folder once the settings root and the data folders
// are settled, before any store file is read (a removal cut off by a kill is finished only by the
// program that holds both). Running when the process holds the folder, or when the folder cannot
// be locked at all (the program then runs as it would without the claim).
StartOutcome ClaimSettingsFolder();
StartOutcome ClaimDataFolder();

// How long a start waits for the running program to take its command line.
constexpr int kRunningProgramAnswerSeconds = 5;
