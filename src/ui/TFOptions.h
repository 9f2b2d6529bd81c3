#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TFOptions;
}

namespace vst {

class MonitorControl;
class OptionsList;
class PluginPageHost;
class TPluginsList;

// The settings dialog: the program settings of the options list and the settings pages
// of plug-ins. OK stores the controls and the pages' values and writes vst.ini. The
// monitoring check box and port act on the server at once, OK or not.
class TFOptions : public QDialog {
    Q_OBJECT
public:
    TFOptions(OptionsList& options, MonitorControl& monitor, QWidget* parent = nullptr);
    ~TFOptions() override;

    // Adds the pages of the plug-ins that have a settings page.
    void HostPluginPages(const TPluginsList& plugins, QWidget* mainWindow);

    void accept() override;

private:
    void Fill();
    void Store();
    void EnableMonitoring(bool enabled);
    void ChangePort(int port);
    void ShowHelp();

    std::unique_ptr<Ui::TFOptions> ui_;
    OptionsList& options_;
    MonitorControl& monitor_;
    std::unique_ptr<PluginPageHost> pages_;
};

} // namespace vst
