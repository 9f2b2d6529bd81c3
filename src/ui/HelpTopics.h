#pragma once

class QDialogButtonBox;

namespace vst {

// Opens the help pages (help/ beside the program) in the desktop's browser at the topic's
// section, through its page topic-N.html; topic 0, or one without a page, opens the contents.
void OpenHelpTopic(int topic);

// Names the box's Help button "Help" and, where the style gives the buttons of a box
// icons, gives it the program's help icon (some styles draw theirs as a red cross).
void SetUpHelpButton(QDialogButtonBox& buttons);

} // namespace vst
