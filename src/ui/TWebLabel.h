#pragma once

#include <QLabel>

namespace vst {

// A label that opens its web address with the desktop's handler when clicked: hand
// cursor, link-coloured text.
class TWebLabel : public QLabel {
    Q_OBJECT
public:
    explicit TWebLabel(QWidget* parent = nullptr);

    QString Url() const { return url_; }
    void SetUrl(const QString& url);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Open();

    QString url_;
};

} // namespace vst
