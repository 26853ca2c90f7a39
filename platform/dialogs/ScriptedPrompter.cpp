/*
 * Plays the user from a script. The Expect methods append to one queue; each prompt call describes
 * itself in a PromptRecord and passes it to Take, which compares it with the front of the queue,
 * stores the record and hands back the expectation or nothing. The prompt call then turns that
 * into its answer, or into a cancel when nothing came back. Expectations must therefore be queued
 * before the code that asks, in the order it asks.
 */
#include "platform/dialogs/ScriptedPrompter.h"

#include <cstdio>

#include "platform/dialogs/Boxes.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/ui/Form.h"

#include <QMainWindow>
#include <QPointer>

namespace platform::dialogs {

const char* PromptKindName(PromptKind kind) {
  switch (kind) {
    case PromptKind::MsgBox: return "message box";
    case PromptKind::InputBox: return "input box";
    case PromptKind::Dialog: return "common dialog";
    case PromptKind::Modal: return "modal form";
  }
  return "prompt";
}

const char* DialogKindName(Prompter::DialogKind kind) {
  switch (kind) {
    case Prompter::DialogKind::Open: return "open";
    case Prompter::DialogKind::Save: return "save";
    case Prompter::DialogKind::Color: return "colour";
    case Prompter::DialogKind::Printer: return "print";
    case Prompter::DialogKind::Font: return "font";
  }
  return "?";
}

ScriptedPrompter& ScriptedPrompter::ExpectMsgBox(int result) {
  Expectation e;
  e.Kind = PromptKind::MsgBox;
  e.Result = result;
  queue_.push_back(std::move(e));
  return *this;
}

ScriptedPrompter& ScriptedPrompter::ExpectMsgBox(const std::string& text, int result) {
  // The shorter overload appends the entry, so back() is the one just made and only its text is
  // added. Without a text, any wording is accepted.
  ExpectMsgBox(result);
  queue_.back().Text = text;
  return *this;
}

ScriptedPrompter& ScriptedPrompter::ExpectInputBox(const std::string& answer) {
  Expectation e;
  e.Kind = PromptKind::InputBox;
  e.Input = answer;
  queue_.push_back(std::move(e));
  return *this;
}

ScriptedPrompter& ScriptedPrompter::ExpectInputBox(const std::string& text, const std::string& answer) {
  ExpectInputBox(answer);
  queue_.back().Text = text;
  return *this;
}

ScriptedPrompter& ScriptedPrompter::ExpectDialog(DialogKind kind, const DialogAnswer& answer) {
  Expectation e;
  e.Kind = PromptKind::Dialog;
  e.Dialog = kind;
  e.Answer = answer;
  queue_.push_back(std::move(e));
  return *this;
}

ScriptedPrompter& ScriptedPrompter::ExpectDialogCancel(DialogKind kind) {
  DialogAnswer cancel;
  // A cancel is an ordinary dialog answer with Accept off, so it still has to match the dialog
  // kind.
  cancel.Accept = false;
  return ExpectDialog(kind, cancel);
}

ScriptedPrompter& ScriptedPrompter::ExpectModal(FormAction action) {
  Expectation e;
  e.Kind = PromptKind::Modal;
  e.Action = std::move(action);
  queue_.push_back(std::move(e));
  return *this;
}

// The failure hook stays installed.
void ScriptedPrompter::Clear() {
  queue_.clear();
  records_.clear();
}

std::string ScriptedPrompter::Describe(const Expectation& e) {
  std::string s = PromptKindName(e.Kind);
  if (e.Kind == PromptKind::Dialog) s = std::string(DialogKindName(e.Dialog)) + " dialog";
  if (e.Text) s += " \"" + *e.Text + "\"";
  return s;
}

// A Yes/No question box reads: message box "Delete?" (style 36), title "Mail", where 36 is vbYesNo
// 4 plus vbQuestion 32. A modal form shows its caption once, as the title, because its Text holds
// the same string.
std::string ScriptedPrompter::Describe(const PromptRecord& r) {
  std::string s = PromptKindName(r.Kind);
  if (r.Kind == PromptKind::Dialog) s = std::string(DialogKindName(r.Dialog)) + " dialog";
  if (r.Kind != PromptKind::Modal) s += " \"" + r.Text + "\"";
  if (r.Kind == PromptKind::MsgBox) s += " (style " + std::to_string(r.Style) + ")";
  if (!r.Title.empty()) s += ", title \"" + r.Title + "\"";
  return s;
}

std::vector<std::string> ScriptedPrompter::RemainingDescriptions() const {
  std::vector<std::string> out;
  for (const auto& e : queue_) out.push_back(Describe(e));
  return out;
}

// A mismatch does not use up the expectation. If a message box is expected and an input box comes,
// the input box gets the empty answer and the message box still waits at the front for the next
// prompt.
std::optional<ScriptedPrompter::Expectation> ScriptedPrompter::Take(PromptRecord& record) {
  std::string problem;
  if (queue_.empty()) {
    problem = "Unexpected " + Describe(record) + ": no prompt was expected";
  } else {
    const Expectation& next = queue_.front();
    // The dialog kind is compared only for common dialogs; in other entries that field just holds
    // its default.
    bool kindMatches = next.Kind == record.Kind && (next.Kind != PromptKind::Dialog || next.Dialog == record.Dialog);
    if (!kindMatches) {
      problem = "Unexpected " + Describe(record) + ": expected " + Describe(next);
    } else if (next.Text && *next.Text != record.Text) {
      problem = "Unexpected " + Describe(record) + ": expected the text \"" + *next.Text + "\"";
    }
  }
  if (!problem.empty()) {
    // Marked and stored before the hook runs, so a hook that reads Prompts() or throws already
    // finds this prompt in the record.
    record.Expected = false;
    records_.push_back(record);
    if (failureHook_) failureHook_(problem);
    else std::fprintf(stderr, "%s\n", problem.c_str());
    return std::nullopt;
  }
  // Moved out and popped before the caller acts on it, so a form action that raises further
  // prompts meets the next entry, and may queue more.
  Expectation e = std::move(queue_.front());
  queue_.pop_front();
  records_.push_back(record);
  return e;
}

int ScriptedPrompter::MsgBox(const std::string& prompt, int style, const std::string& title) {
  PromptRecord r;
  r.Kind = PromptKind::MsgBox;
  r.Text = prompt;
  r.Style = style;
  r.Title = title.empty() ? kDefaultBoxTitle : title;
  auto e = Take(r);
  return e ? e->Result : MsgBoxCancelResult(style);
}

std::string ScriptedPrompter::InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) {
  PromptRecord r;
  r.Kind = PromptKind::InputBox;
  r.Text = prompt;
  r.Title = title.empty() ? kDefaultBoxTitle : title;
  r.DefaultText = defaultText;
  auto e = Take(r);
  return e ? e->Input : std::string();
}

bool ScriptedPrompter::ShowCommonDialog(CommonDialog& d, DialogKind kind) {
  PromptRecord r;
  r.Kind = PromptKind::Dialog;
  r.Dialog = kind;
  // A dialog has no message of its own, so its title serves as the text to match. Unlike a box it
  // gets no default title.
  r.Text = d.DialogTitle;
  r.Title = d.DialogTitle;
  r.Filter = d.Filter;
  r.FilterIndex = d.FilterIndex;
  r.FileName = d.FileName;
  r.Flags = d.Flags;
  r.Color = d.Color;
  r.Copies = d.Copies;
  auto e = Take(r);
  // Both a failed match and a scripted cancel return before anything is written, so the dialog
  // object keeps its inputs.
  if (!e || !e->Answer.Accept) return false;
  const DialogAnswer& a = e->Answer;
  if (a.FileName) {
    d.FileName = *a.FileName;
    // FileTitle follows from the name, as the file dialog would set it: "/home/a/note.txt" gives
    // "note.txt", and a name without a slash is used whole.
    auto slash = d.FileName.find_last_of('/');
    d.FileTitle = slash == std::string::npos ? d.FileName : d.FileName.substr(slash + 1);
  }
  if (a.FilterIndex) d.FilterIndex = *a.FilterIndex;
  if (a.Color) d.Color = *a.Color;
  if (a.Copies) d.Copies = *a.Copies;
  if (a.PrinterName) d.PrinterName = *a.PrinterName;
  if (a.PrintToFile) d.PrintToFile = *a.PrintToFile;
  if (a.Selection) {
    // The choice goes into the same flag bit the Qt print dialog uses, so callers read it in one
    // place.
    if (*a.Selection) d.Flags |= cdlPDSelection;
    else d.Flags &= ~long(cdlPDSelection);
  }
  if (a.FontName) d.FontName = *a.FontName;
  if (a.FontSize) d.FontSize = *a.FontSize;
  return true;
}

void ScriptedPrompter::ShowModal(platform::ui::Form& form) {
  PromptRecord r;
  r.Kind = PromptKind::Modal;
  // Kept to tell which form was asked for. The record does not own it and can outlive it, so it
  // must not be followed once the form is gone.
  r.Form = &form;
  r.Text = form.Caption();
  r.Title = r.Text;
  auto e = Take(r);
  if (!e) return;  // left alone, as if the user closed it at once
  // Shown (not modal: nothing may wait here) so its Activate and Resize run as they would.
  QPointer<QWidget> window = form.Window();
  form.Show(platform::ui::vbModeless);
  // The action may destroy the form. That is why the window is watched through a QPointer and
  // tested first below, before the form itself is asked anything.
  if (e->Action) e->Action(form);
  // The real loop only returns once the form is hidden or unloaded; a script that leaves it
  // open would let the caller run on in a state the program never sees.
  if (window && form.IsLoaded() && form.Visible()) {
    std::string problem = "The script of modal form \"" + r.Text + "\" left it open";
    if (failureHook_) failureHook_(problem);
    else std::fprintf(stderr, "%s\n", problem.c_str());
    // Closed here so the caller continues with a hidden form, as after the real loop.
    form.Hide();
  }
}

}  // namespace platform::dialogs
