#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QDialog;
class QTabWidget;
class QWidget;

namespace vst {

class PluginLibrary;
class TPluginsList;
class TVarList;
struct TPluginInfo;

// The settings pages plug-ins place in a dialog: the task properties dialog (plug-ins
// with a task page, the task's variables) or the settings dialog (plug-ins with a
// settings page, the options list). Each library stays loaded while the dialog lives;
// Tab, Enter and the arrow keys reach the page shown through the plug-in's SetFocus.
class PluginPageHost : public QObject {
    Q_OBJECT
public:
    enum class Kind { TaskPage, SettingsPage };

    PluginPageHost(Kind kind, QDialog& dialog, QTabWidget& pages, QAbstractButton& okButton,
                   TVarList& variables);
    // Unloads every page and releases its library.
    ~PluginPageHost() override;

    // Loads and opens the page of every qualifying plug-in, in list order; before each
    // page opens, refreshSysVars runs (the task dialog fills the run values).
    void HostPages(const TPluginsList& plugins, QWidget* mainWindow,
                   const std::function<void()>& refreshSysVars = {});
    // Collects every hosted page's answers for the non-system variables.
    void SavePages();
    int HostedCount() const { return int(hosted_.size()); }
    // The help topic of the plug-in page at that tab, 0 when it is no plug-in's.
    int HelpContextOf(int tabIndex) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Hosted;

    void Host(const QString& path, const TPluginInfo& plugin, QWidget* mainWindow,
              const std::function<void()>& refreshSysVars);
    void RegisterParameters(const PluginLibrary& library);
    Hosted* ShownPage() const;
    bool RouteKey(QWidget& receiver, int key);
    bool CallSetFocus(const Hosted& page, int mode, int key);
    std::string Export(const char* suffix) const;

    const Kind kind_;
    QDialog& dialog_;
    QTabWidget& pages_;
    QAbstractButton& okButton_;
    TVarList& variables_;
    std::vector<std::unique_ptr<Hosted>> hosted_;
    bool routing_ = false;
};

} // namespace vst
