#pragma once
// The main window's commands that open the network accessories.
class frmMain;

// "C&hange POP3 Password": the changer with the selected account's server host and user name.
void ShowPasswordChanger(frmMain& main);
// "&Internet Time Synch".
void ShowTimeWindow();
// "Ch&eck for Update".
void ShowUpdateWindow();
