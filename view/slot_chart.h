#pragma once
// The slot history chart: one point per record, each under its reception time, or for a long
// history its summary per pixel column. Labels may repeat or be empty, so they are drawn by
// row rather than kept in a category axis, which would merge equal labels and lose points.

#include <cstdint>
#include <functional>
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
    QString Fine;  // the label to the second, drawn when labels to the minute would repeat
};

class SlotChart : public QChartView {
    Q_OBJECT
public:
    explicit SlotChart(QWidget* parent = nullptr);

    // Replaces every row; row r of the chart is rows[r - 1].
    void SetRows(std::span<const ChartRow> rows);
    // A history of `rows` rows drawn through `points` (row, value), a few per pixel column
    // that keep each column's least and greatest value. The labels of the rows that get one
    // are asked of `labelOf` when they are drawn; `fine` asks for the label to the second.
    using LabelOf = std::function<QString(std::int64_t row, bool fine)>;
    void SetSummary(std::int64_t rows, std::span<const QPointF> points, LabelOf labelOf);

    std::int64_t RowCount() const { return summary_ ? summaryRows_ : std::int64_t(rows_.size()); }
    // Of the rows given one by one.
    double RowValue(int row) const { return rows_.at(std::size_t(row - 1)).Value; }
    QString RowLabel(std::int64_t row) const;
    QLineSeries* Series() const { return series_; }
    bool Summarized() const { return summary_; }

    // Every how many rows an axis label is drawn, so that labels never overlap.
    std::int64_t LabelStep() const { return labelStep_; }
    // The axis label texts as drawn, left to right (thinned rows are left out).
    QStringList ShownLabels() const;

    // What the callout beside a point says of row `row` whose point has `value`; without it,
    // or when it gives nothing, the row's label and the value.
    using PointText = std::function<QString(std::int64_t row, double value)>;
    void SetPointText(PointText text) { pointText_ = std::move(text); }

    // Shows the value of row `row` beside its point, as a hovering pointer does; 0 hides it.
    void ShowValueOf(int row);
    QString ValueText() const;

signals:
    // Each time the chart is given its rows, also when they are the ones it shows.
    void RowsSet();

private:
    void PlaceLabels();
    void OnHovered(const QPointF& point, bool entered);

    void SetLabelCount(std::size_t count);
    std::int64_t SummaryLabelStep(double width, double widest) const;
    void SetYRange(double low, double high, bool any);

    std::vector<ChartRow> rows_;
    bool summary_ = false;
    std::int64_t summaryRows_ = 0;
    QList<QPointF> summaryPoints_;
    LabelOf labelOf_;
    PointText pointText_;
    std::vector<std::int64_t> labelRows_;  // the row of each drawn label (summary)
    QLineSeries* series_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    std::vector<QGraphicsSimpleTextItem*> labels_;
    QGraphicsRectItem* callout_ = nullptr;
    QGraphicsSimpleTextItem* calloutText_ = nullptr;
    std::int64_t labelStep_ = 1;
    bool fine_ = false;  // labels drawn to the second
};

}  // namespace orvens
