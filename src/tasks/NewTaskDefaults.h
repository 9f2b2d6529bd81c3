#pragma once

#include <QString>

namespace vst {

// The text without its spaces; with capitalise set, each character that followed one or
// more of the removed spaces is upper-cased by the locale's rules ("my  documents" gives
// "myDocuments", and without capitalising "mydocuments").
QString SqueezeSpaces(const QString& text, bool capitalise);

// What a new task is offered from its name: the title is the squeezed name, capitalised.
QString DefaultTitle(const QString& taskName);

// The folder that holds the backup directories the program proposes: DataFolder()/Archives.
QString ProposedFoldersRoot();

// The backup directory the program proposes for a title: ProposedFoldersRoot()/<title>/.
QString ProposedBackupFolder(const QString& title);

// The default backup directory of a new task: the proposed one for its default title.
QString DefaultBackupFolder(const QString& taskName);

} // namespace vst
