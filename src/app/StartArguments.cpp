#include "StartArguments.h"

namespace vst {

StartArguments ParseStartArguments(const QStringList& arguments) {
    StartArguments parsed;
    for (const QString& argument : arguments) {
        // Compared with case: "/HIDE" is not the switch.
        if (argument == QLatin1String("/hide"))
            parsed.Hide = true;
        else if (argument == QLatin1String("--headless"))
            parsed.Headless = true;
        else
            parsed.NotUnderstood.append(argument);
    }
    return parsed;
}

} // namespace vst
