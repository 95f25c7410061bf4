#pragma once
// The waterfall strip: the last half minute of the receiver's band, newest at the top, with the
// tones being decoded marked above it. A click on a frequency asks for that tone alone; a
// second click asks for every tone again.

#include <deque>
#include <optional>
#include <span>
#include <vector>

#include <QImage>
#include <QWidget>

namespace orvens {

class Waterfall : public QWidget {
    Q_OBJECT
public:
    explicit Waterfall(QWidget* parent = nullptr);

    static constexpr double kLowHz = 300;
    static constexpr double kHighHz = 2800;
    static constexpr double kSeconds = 30;

    // One row of the band's spectrum, `seconds` after the one before: dB per bin from lowHz to
    // highHz.
    void AddRow(double lowHz, double highHz, std::span<const float> db, double seconds);
    // The tones being decoded, marked above the band.
    void SetTones(std::vector<double> hz);
    // The tone the decoder is held to, marked across the band; none: every tone.
    void SetPinned(std::optional<double> hz);
    std::optional<double> Pinned() const { return pinned_; }
    // Forgets the rows shown.
    void Clear();

    // The frequency at x (in the widget), and the x of a frequency.
    double HzAt(int x) const;
    int XOf(double hz) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click asked for the tone at `hz`; none: every tone again.
    void PinAsked(std::optional<double> hz);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect BandRect() const;

    static constexpr int kColumns = 250;  // 10 Hz each
    struct Row {
        std::vector<float> Db;  // kColumns
        double Seconds = 0;
    };
    std::deque<Row> rows_;
    double kept_ = 0;                     // seconds the rows cover
    float floor_ = -100, ceiling_ = -40;  // the colour scale, following the band's level
    std::vector<double> tones_;
    std::optional<double> pinned_;
};

}  // namespace orvens
