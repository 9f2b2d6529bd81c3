#pragma once

#include "BurnEngine.h"
#include "VarList.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;

namespace opticum {

// The task page of the burning plug-in. The form itself is never shown: its content
// panel is moved into the page window the host makes, and back before the form goes.
// It keeps one engine connection for its whole life.
class TFWriteCDNero : public QWidget {
public:
    // Builds the controls and fills them from the engine; an engine that cannot be
    // reached leaves the page showing "Nero not found." with its settings disabled.
    explicit TFWriteCDNero(const EngineFactory& connect);
    ~TFWriteCDNero() override;

    void EmbedInto(QWidget* page);
    void Unembed();
    // Shows the task's stored parameters.
    void ApplyParams(const vst::TVarList& vars);
    // Enables the settings when burning is switched on.
    void UseNeroClick();
    // The value to store for a parameter, or "~~" for a name that is not the page's.
    QString Save(const QString& name) const;
    // The host's key handling: mode 0 moves to the next control and answers false once
    // the last one is passed; mode 1 acts on a key (Windows key code) in the page.
    bool HostKey(int mode, int key);

    QPointer<QWidget> Panel;
    QLabel* logo;
    QLabel* Label2;
    QLabel* verNero;
    QCheckBox* UseNero;
    QLabel* Label1;
    QComboBox* drive;
    QLabel* Label3;
    QComboBox* SpeedNero;
    QCheckBox* EraseCD;
    QCheckBox* Valid;
    QCheckBox* AddFiles;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FormCreate(const EngineFactory& connect);
    void ShowEngineMissing();
    void driveChange();
    void FillSpeeds();
    void FocusNext();
    std::vector<QWidget*> TabOrder() const;

    std::unique_ptr<BurnEngine> Engine;
    bool EngineMissing = false;
    // The control that had the focus last, or the panel: where keys from the host go.
    QPointer<QWidget> ActiveControl;
};

} // namespace opticum
