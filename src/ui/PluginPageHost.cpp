/*
 * Loads the plug-ins that qualify for a dialog, gives each one with an Exec export a tab, and
 * exchanges values with it through functions looked up by name. HostPages fills hosted_, and
 * saving, help lookup and key routing then walk that list. An event filter on the application
 * passes Tab, Enter and the arrow keys pressed inside the dialog to the shown page's SetFocus
 * export. The destructor takes the pages down before it releases the libraries.
 */
#include "PluginPageHost.h"

#include "PluginContract.h"
#include "PluginLibrary.h"
#include "PluginsList.h"
#include "VarList.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace vst {

// Page is a guarded pointer: it turns null if the tab widget deletes the page first, and it stays
// null for a plug-in without an Exec export. Code that compares it with a tab must therefore rule
// out null.
struct PluginPageHost::Hosted {
    std::unique_ptr<PluginLibrary> Library;
    QPointer<QWidget> Page;
    int HelpContext = 0;
};

namespace {

// Windows key codes of the keys the pages are told about; 0 for any other key.
int contractKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Tab:
        return VST_KEY_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VST_KEY_ENTER;
    case Qt::Key_Left:
        return VST_KEY_LEFT;
    case Qt::Key_Up:
        return VST_KEY_UP;
    case Qt::Key_Right:
        return VST_KEY_RIGHT;
    case Qt::Key_Down:
        return VST_KEY_DOWN;
    default:
        return 0;
    }
}

// The plug-in receives the address of the dialog's own list, not a copy.
VstVarList* sharedVariables(TVarList& variables) {
    return reinterpret_cast<VstVarList*>(&variables);
}

// Moves the focus as Tab would, without passing through the page routing again.
void focusNextControl(QWidget& from) {
    // An event sent by the program is not spontaneous, and eventFilter ignores such events; that
    // is what keeps this Tab out of the routing.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(&from, &tab);
}

} // namespace

PluginPageHost::PluginPageHost(Kind kind, QDialog& dialog, QTabWidget& pages,
                               QAbstractButton& okButton, TVarList& variables)
    : QObject(&dialog), kind_(kind), dialog_(dialog), pages_(pages), okButton_(okButton),
      variables_(variables) {
    // On the application object the filter sees events for widgets of every window, so eventFilter
    // has to narrow them down to the dialog's descendants.
    qApp->installEventFilter(this);
}

PluginPageHost::~PluginPageHost() {
    qApp->removeEventFilter(this);
    // The order matters: the plug-in is told to unload while its page still exists, then the page
    // is deleted, and the library goes last. Widgets on the page may run code from the library
    // while they are destroyed. Deleting a page that is already gone is harmless, as the pointer
    // is then null.
    for (auto& hosted : hosted_) {
        if (auto unload = hosted->Library->Find<VstPluginEditorUnloadFn>(Export("Unload").c_str()))
            unload();
        delete hosted->Page;
    }
    hosted_.clear();
}

// The kind picks the prefix, so "Exec" becomes "PluginEditorExec" for a task page and
// "PluginPropEditorExec" for a settings page.
std::string PluginPageHost::Export(const char* suffix) const {
    return std::string(kind_ == Kind::TaskPage ? "PluginEditor" : "PluginPropEditor") + suffix;
}

void PluginPageHost::HostPages(const TPluginsList& plugins, QWidget* mainWindow,
                               const std::function<void()>& refreshSysVars) {
    for (const TPluginInfo& plugin : plugins) {
        const bool qualifies = kind_ == Kind::TaskPage ? plugin.IsEditor : plugin.IsPropEditor;
        if (qualifies)
            Host(plugins.PathOf(plugin.FileName), plugin, mainWindow, refreshSysVars);
    }
}

void PluginPageHost::Host(const QString& path, const TPluginInfo& plugin, QWidget* mainWindow,
                          const std::function<void()>& refreshSysVars) {
    auto hosted = std::make_unique<Hosted>();
    hosted->HelpContext = plugin.HelpContext;
    hosted->Library = std::make_unique<PluginLibrary>(path);
    // A library that does not load gets no page; the dialog works without it.
    if (!*hosted->Library)
        return;
    const PluginLibrary& library = *hosted->Library;
    if (auto init = library.Find<VstPluginInitFn>("PluginInit"))
        init(qApp);
    if (auto exec = library.Find<VstPluginEditorExecFn>(Export("Exec").c_str())) {
        // Created without a parent; addTab takes ownership. The page is already in the dialog when
        // the plug-in fills it through exec.
        hosted->Page = new QWidget;
        hosted->Page->setObjectName(QStringLiteral("PluginPage_") + plugin.FileName);
        pages_.addTab(hosted->Page, plugin.Caption);
        if (refreshSysVars)
            refreshSysVars();
        exec(sharedVariables(variables_), hosted->Page, mainWindow);
        // Opened on the dialog's first page, with the plug-in's page already made.
        if (pages_.count() > 1)
            pages_.setCurrentIndex(1);
        // If tab 0 was current all along, setting it alone would change nothing; the step to tab 1
        // makes this a real page change.
        pages_.setCurrentIndex(0);
    }
    // Also reached without an Exec export, so a plug-in with no page can still register parameters
    // and be asked for values in SavePages.
    RegisterParameters(library);
    hosted_.push_back(std::move(hosted));
}

// Adds the plug-in's parameter names to variables_. SavePages walks that list, so a name has to be
// in it for the plug-ins to be asked about it. Both exports are needed; with one missing nothing
// is added.
void PluginPageHost::RegisterParameters(const PluginLibrary& library) {
    auto count = library.Find<VstPluginEditorParamCountFn>(Export("ParamCount").c_str());
    auto name = library.Find<VstPluginEditorParamNameFn>(Export("ParamName").c_str());
    if (!count || !name)
        return;
    for (int32_t index = 0, total = count(); index < total; ++index) {
        BSTR text = nullptr;
        name(index, &text);
        variables_.AddVar(FromBstr(text), QString(), false, false);
        BstrFree(text);
    }
}

// Asks each plug-in about each non-system variable. The "not mine" answer leaves the value alone;
// if two plug-ins answer for the same name, the one hosted later wins.
void PluginPageHost::SavePages() {
    for (const auto& hosted : hosted_) {
        auto save = hosted->Library->Find<VstPluginEditorSaveFn>(Export("Save").c_str());
        if (!save)
            continue;
        for (int i = 0; i < variables_.Count(); ++i) {
            if (variables_.At(i)->isSystem)
                continue;
            const QString name = variables_.NameAt(i);
            BSTR shared = ToBstr(name);
            BSTR answer = nullptr;
            save(shared, &answer);
            // The answer is copied into a QString before both strings are freed; this side
            // releases them.
            const QString value = FromBstr(answer);
            BstrFree(shared);
            BstrFree(answer);
            if (value != QLatin1String(VST_PLUGIN_NOT_MINE))
                variables_.SetVar(name, value);
        }
    }
}

int PluginPageHost::HelpContextOf(int tabIndex) const {
    QWidget* tab = pages_.widget(tabIndex);
    // widget() returns null for an index out of range. Without the test for a null Page, a plug-in
    // that has no page would match it.
    for (const auto& hosted : hosted_)
        if (hosted->Page && hosted->Page == tab)
            return hosted->HelpContext;
    return 0;
}

PluginPageHost::Hosted* PluginPageHost::ShownPage() const {
    QWidget* shown = pages_.currentWidget();
    for (const auto& hosted : hosted_)
        if (hosted->Page && hosted->Page == shown)
            return hosted.get();
    return nullptr;
}

// The caller must have made sure that the SetFocus export exists, as RouteKey does. While routing_
// is set, eventFilter lets key presses through, so keys handled during the call are not routed a
// second time.
bool PluginPageHost::CallSetFocus(const Hosted& page, int mode, int key) {
    auto setFocus = page.Library->Find<VstPluginEditorSetFocusFn>(Export("SetFocus").c_str());
    VstKeyMessage message{0x0100, key, 0, 0};
    routing_ = true;
    const bool answer = setFocus(mode, &message) != 0;
    routing_ = false;
    return answer;
}

bool PluginPageHost::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || routing_ || !event->spontaneous())
        return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver || !dialog_.isAncestorOf(receiver))
        return false;
    const int key = contractKey(static_cast<QKeyEvent*>(event)->key());
    // A key outside the contract gives 0 and goes on to its widget as usual; true means the key
    // was used up here.
    return key && RouteKey(*receiver, key);
}

// Tab and Enter first move the focus or press a button, then the plug-in is told about the key.
// Arrow keys skip straight to that call.
bool PluginPageHost::RouteKey(QWidget& receiver, int key) {
    const Hosted* page = ShownPage();
    if (!page || !page->Library->Find<void*>(Export("SetFocus").c_str()))
        return false;
    if (key == VST_KEY_TAB || key == VST_KEY_ENTER) {
        // Check boxes and radio buttons are fields: Enter moves on from them.
        auto* button = qobject_cast<QPushButton*>(&receiver);
        // From the tab bar the plug-in is asked to take the focus into its page; if it answers 0,
        // the focus goes to the OK button.
        if (qobject_cast<QTabBar*>(&receiver)) {
            if (!CallSetFocus(*page, VST_PLUGIN_FOCUS_NEXT, key))
                okButton_.setFocus(Qt::TabFocusReason);
        } else if (button && key == VST_KEY_ENTER) {
            button->click();
        } else {
            focusNextControl(receiver);
        }
    }
    // The plug-in's answer is not used here: the key is consumed either way and does not reach the
    // receiver.
    CallSetFocus(*page, VST_PLUGIN_FOCUS_KEY, key);
    return true;
}

} // namespace vst
