#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TSheldue;
}

namespace vst {

// Makes one schedule entry: month, weekday, day of the month and time. The day field's
// maximum follows the month chosen.
class TSheldue : public QDialog {
    Q_OBJECT
public:
    explicit TSheldue(QWidget* parent = nullptr);
    ~TSheldue() override;

    // The texts of the schedule row: time, day, weekday, month.
    QStringList RowTexts() const;

private:
    void MonthChanged(int month);

    std::unique_ptr<Ui::TSheldue> ui_;
};

} // namespace vst
