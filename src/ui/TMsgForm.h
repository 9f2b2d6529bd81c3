#pragma once

#include "UiPort.h"

#include <QStandardItemModel>
#include <QWidget>

#include <memory>

namespace Ui {
class TMsgForm;
}

namespace vst {

// The messages window: the reports of operations on archives, each with its time; it
// can be cleared and copied to the clipboard. One for the program's lifetime, not modal.
class TMsgForm : public QWidget {
    Q_OBJECT
public:
    explicit TMsgForm(QWidget* parent = nullptr);
    ~TMsgForm() override;

    // Appends the report and shows the window.
    void AddReport(UiPort::ReportIcon icon, const QString& text, const QDateTime& when);
    // Shows the window over the main window and on screen, or raises it when it is open.
    void Present();
    // The rows in list order, each "<time> <message>" followed by a carriage return.
    QString ClipboardText() const;
    int RowCount() const { return model_.rowCount(); }

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CopyToClipboard();

    std::unique_ptr<Ui::TMsgForm> ui_;
    QStandardItemModel model_;
};

} // namespace vst
