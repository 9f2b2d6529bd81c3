#pragma once

#include <QDialog>
#include <QStandardItemModel>

#include <memory>

namespace Ui {
class TSetPlugForm;
}

namespace vst {

class TPluginsList;

// The plug-in list: a read-only table of the loaded plug-ins.
class TSetPlugForm : public QDialog {
    Q_OBJECT
public:
    TSetPlugForm(const TPluginsList& plugins, QWidget* parent = nullptr);
    ~TSetPlugForm() override;

    // A plug-in version in tenths as shown: 22 gives "2.2", 20 gives "2".
    static QString VersionText(int tenths);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TSetPlugForm> ui_;
    QStandardItemModel model_;
    const TPluginsList& plugins_;
};

} // namespace vst
