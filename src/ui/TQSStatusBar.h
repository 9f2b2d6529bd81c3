#pragma once

#include <QStatusBar>

#include <vector>

class QLabel;

namespace vst {

// A status bar of fixed-width text panels that can host another control over a panel
// (the main window's progress bar lies over panel 1).
class TQSStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TQSStatusBar(QWidget* parent = nullptr);

    // Replaces the panels by ones of the given widths (the last one also stretches).
    void SetPanels(const std::vector<int>& widths);
    int PanelCount() const { return int(panels_.size()); }
    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString& text);
    void SetPanelWidth(int panel, int width);
    int PanelWidth(int panel) const;
    // Places the control over the panel; it covers the panel's text while shown.
    void PlaceOverPanel(QWidget* control, int panel);

private:
    std::vector<QLabel*> panels_;
    std::vector<int> widths_;
};

} // namespace vst
