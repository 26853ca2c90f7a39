/*
 * Hands out the prompter in use: the one last installed, or a Qt prompter built on first need and
 * kept.
 */
#include "platform/dialogs/Prompter.h"

#include "platform/dialogs/QtPrompter.h"

namespace platform::dialogs {
namespace {
Prompter* installed = nullptr;
}

Prompter& CurrentPrompter() {
  static QtPrompter qtPrompter;
  return installed ? *installed : qtPrompter;
}

void SetPrompter(Prompter* prompter) { installed = prompter; }

}  // namespace platform::dialogs
