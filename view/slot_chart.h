#pragma once
// The slot history chart: one point per record, each under its reception time. Labels may
// repeat or be empty, so they are drawn by row rather than kept in a category axis, which
// would merge equal labels and lose points.

#include <span>
#include <vector>

#include <QString>
#include <QtCharts/QChartView>

class QGraphicsSimpleTextItem;
class QGraphicsRectItem;

QT_BEGIN_NAMESPACE
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace orvens {

struct ChartRow {
    double Value = 0;
    QString Label;
};

class SlotChart : public QChartView {
    Q_OBJECT
public:
    explicit SlotChart(QWidget* parent = nullptr);

    // Replaces every row; row r of the chart is rows[r - 1].
    void SetRows(std::span<const ChartRow> rows);

    int RowCount() const { return int(rows_.size()); }
    double RowValue(int row) const { return rows_.at(std::size_t(row - 1)).Value; }
    QString RowLabel(int row) const { return rows_.at(std::size_t(row - 1)).Label; }
    QLineSeries* Series() const { return series_; }

    // Every how many rows an axis label is drawn, so that labels never overlap.
    int LabelStep() const { return labelStep_; }
    // The axis label texts as drawn, left to right (thinned rows are left out).
    QStringList ShownLabels() const;

    // Shows the value of row `row` beside its point, as a hovering pointer does; 0 hides it.
    void ShowValueOf(int row);
    QString ValueText() const;

signals:
    // Each time the chart is given its rows, also when they are the ones it shows.
    void RowsSet();

private:
    void PlaceLabels();
    void OnHovered(const QPointF& point, bool entered);

    std::vector<ChartRow> rows_;
    QLineSeries* series_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    std::vector<QGraphicsSimpleTextItem*> labels_;
    QGraphicsRectItem* callout_ = nullptr;
    QGraphicsSimpleTextItem* calloutText_ = nullptr;
    int labelStep_ = 1;
};

}  // namespace orvens
