#pragma once

#include "IsolatedHome.h"

#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>

namespace vst::test {

QString vstPath();

// Starts vst --headless on the home's data folder and waits until it says it runs; what
// it said until then goes to `said` when given.
std::unique_ptr<QProcess> startVst(const IsolatedHome& home, const QStringList& extraArgs = {},
                                   QByteArray* said = nullptr);
// The same on a data folder of its own, for several programs beside each other.
std::unique_ptr<QProcess> startVstOn(const QString& dataFolder, const QStringList& extraArgs = {},
                                     QByteArray* said = nullptr);

// Reads the process's standard error into `said` until it holds `text`; false when the
// process ended or stayed silent for half a minute first.
bool readUntil(QProcess& process, QByteArray& said, const QByteArray& text);

bool waitFor(const std::function<bool()>& condition, int timeoutMs);

// Sends the signal and waits for the process to end, at most timeoutMs; true when it
// ended on its own with 0.
bool endsCleanlyOn(QProcess& process, int signal, int timeoutMs = 30000);

} // namespace vst::test
