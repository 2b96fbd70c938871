#pragma once

#include <functional>
#include <QAbstractButton>
#include <QStringList>
#include <vector>

namespace caldrix {

// An exclusive row of segments on one shared track: the chosen segment is
// drawn raised on the card colour with a hairline, the others as plain text.
// chosen gets the index the person picked (the caller keeps the value and
// shows it back with setCurrentIndex). Segments share the width equally;
// titles are set already looked up. Each segment takes Tab focus, shows the
// pointing hand and is a checkable button for screen readers; the track is
// named by the caller (setAccessibleName).
class SegmentedPicker : public QWidget {
public:
    SegmentedPicker(const QStringList &titles, std::function<void(int index)> chosen, QWidget *parent = nullptr);

    // -1 for none.
    int currentIndex() const;
    // Shows index as the chosen one; chosen is not called.
    void setCurrentIndex(int index);
    const std::vector<QAbstractButton *> &segments() const { return m_segments; }
    // Titles in place, already looked up; the chosen index stays.
    void setTitles(const QStringList &titles);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(int)> m_chosen;
    std::vector<QAbstractButton *> m_segments; // Owned, as children.
};

} // namespace caldrix
