#pragma once

#include <optional>
#include <QWidget>
#include <string>

namespace caldrix {

// The CPU use of one process two ways: as a share of the whole machine,
// where 100% means every logical core is busy, and per core, where 100%
// means one busy core and a busy multi-threaded process goes beyond it.
struct ProcessCPUComparison {
    std::optional<double> averageCPU; // percent of one core, the 30-second average
    int cores = 0;                    // logical cores of the machine
    std::string monitorHelp;          // English help of the per-core column

    // What the share is divided by: cores, at least 1.
    int divisor() const;
    // averageCPU over the divisor, 0 to 100; absent with averageCPU, and for
    // a value that is not finite (it would read "nan%").
    std::optional<double> wholeMachine() const;
    // averageCPU unclamped; absent when not finite.
    std::optional<double> perCore() const;
    // English, naming the divisor whether or not a value is present.
    std::string wholeMachineHelp() const;

    // "%.1f%%" whatever the locale ("4.0%", "-5.0%"); "—" when absent.
    static std::string valueText(std::optional<double> percent);

    friend bool operator==(const ProcessCPUComparison &, const ProcessCPUComparison &) = default;
};

// The comparison drawn as two columns side by side, "CPU · Whole machine"
// and "CPU · Per core", 12 apart and padded 3 above and below: each a title
// (10 pt, secondary, wrapping, at the bottom of a band at least 24 high that
// both columns share) over its value (15 pt medium, monospaced digits). Each
// column is one element for screen readers, and its help is its tooltip.
class ProcessCPUComparisonView : public QWidget {
public:
    explicit ProcessCPUComparisonView(ProcessCPUComparison comparison, QWidget *parent = nullptr);

    void set(ProcessCPUComparison comparison);
    const ProcessCPUComparison &comparison() const { return m_comparison; }

    // The two columns, in order.
    QWidget *wholeMachineColumn() const { return m_columns[0]; }
    QWidget *perCoreColumn() const { return m_columns[1]; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void place();
    // The shared title band for a row this wide.
    int band(int width) const;

    ProcessCPUComparison m_comparison;
    QWidget *m_columns[2]; // Owned, as children.
};

} // namespace caldrix
