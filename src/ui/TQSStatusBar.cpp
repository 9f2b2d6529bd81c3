/*
 * Builds the status bar's panels as labels and keeps them in step with a list of their widths,
 * both indexed by panel number. SetPanels must come first, since the other methods ignore a number
 * outside the current panels or return an empty value for it.
 */
#include "TQSStatusBar.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vst {

TQSStatusBar::TQSStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(true);
}

void TQSStatusBar::SetPanels(const std::vector<int>& widths) {
    for (QLabel* panel : panels_) {
        removeWidget(panel);
        // A control placed over the panel has become its child and is deleted with it, so it must
        // be created and placed anew after SetPanels.
        delete panel;
    }
    panels_.clear();
    widths_ = widths;
    for (size_t i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panels_.push_back(panel);
        const bool last = i + 1 == widths.size();
        addWidget(panel, last ? 1 : 0);
    }
    // Only once all exist is it known which panel is the last, the one that stretches.
    for (size_t i = 0; i < widths.size(); ++i)
        SetPanelWidth(int(i), widths[i]);
}

QString TQSStatusBar::PanelText(int panel) const {
    return panel >= 0 && panel < PanelCount() ? panels_[panel]->text() : QString();
}

void TQSStatusBar::SetPanelText(int panel, const QString& text) {
    if (panel >= 0 && panel < PanelCount()) {
        panels_[panel]->setText(text);
        panels_[panel]->setToolTip(text);
    }
}

void TQSStatusBar::SetPanelWidth(int panel, int width) {
    if (panel < 0 || panel >= PanelCount())
        return;
    // The width asked for is kept, and PanelWidth returns it even where the last panel is drawn
    // wider.
    widths_[panel] = width;
    // The last panel gets only a lower bound, at most 120, so it can stretch: 300 gives a minimum
    // of 120, 80 gives 80.
    if (panel + 1 == PanelCount())
        panels_[panel]->setMinimumWidth(qMin(width, 120));
    else
        panels_[panel]->setFixedWidth(width);
}

int TQSStatusBar::PanelWidth(int panel) const {
    return panel >= 0 && panel < PanelCount() ? widths_[panel] : 0;
}

void TQSStatusBar::PlaceOverPanel(QWidget* control, int panel) {
    if (panel < 0 || panel >= PanelCount())
        return;
    QLayout* layout = panels_[panel]->layout();
    if (!layout) {
        layout = new QHBoxLayout(panels_[panel]);
        layout->setContentsMargins(1, 1, 1, 1);
    }
    layout->addWidget(control);
}

} // namespace vst
