#pragma once

namespace vst {

// Opens the help pages (help/index.html beside the program) in the desktop's browser at
// the topic's anchor; topic 0 opens the contents.
void OpenHelpTopic(int topic);

} // namespace vst
