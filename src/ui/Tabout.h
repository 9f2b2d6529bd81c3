#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class Tabout;
}

namespace vst {

// The about box: the program's picture, its version line and a link to its home page.
class Tabout : public QDialog {
    Q_OBJECT
public:
    explicit Tabout(QWidget* parent = nullptr);
    ~Tabout() override;

private:
    std::unique_ptr<Ui::Tabout> ui_;
};

} // namespace vst
