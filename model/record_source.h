#pragma once
// Records as the chart window reads them: per frame its mark, in record order, and the
// frames themselves when the whole record is needed. The paste box's records are one source;
// a log read straight from its file (the chart written from the command line) is another.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <QObject>

#include "decoding/frame_record.h"

namespace orvens {

class RecordSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The records of one layout.
    virtual std::int64_t CountOf(FrameLayout layout) const = 0;
    // The layout of record n; None for a number that names no record.
    virtual FrameLayout LayoutOf(std::int64_t n) const = 0;
    // When record n was received, as orvens-decode writes it; empty without a stamp or record.
    virtual std::string Received(std::int64_t n) const = 0;
    // Every record's mark, in record order, a run at a time.
    virtual void VisitMarkRuns(
        const std::function<void(std::span<const FrameMark>)>& visit) const = 0;
    // Every record's frame as the scanner finds it in its line, in record order.
    virtual void VisitFrames(const std::function<void(const FrameHit&)>& visit) const = 0;

    template <class Visit>
    void VisitMarks(Visit&& visit) const
    {
        VisitMarkRuns([&visit](std::span<const FrameMark> marks) {
            for (const FrameMark& mark : marks)
                visit(mark);
        });
    }

signals:
    // Once what the records hold has changed.
    void RecordsChanged();
};

}  // namespace orvens
