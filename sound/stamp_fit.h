// Where a source's samples were captured, from two clocks that each tell half
// of it: the count of its samples, exact from one to the next but running at
// the sound card's rate, and the server's stamps, on the steady clock but
// off by milliseconds each (by tens of them on a busy machine). The stamps
// less the count are fitted with a straight line over several seconds: its
// height is where the count sits on the steady clock, its slope how far the
// card's clock drifts. A stamp moves the line by a tiny fraction only, so
// the place it gives each sample moves smoothly.
#ifndef TARVION_STAMP_FIT_H
#define TARVION_STAMP_FIT_H

class StampFit
{
public:
    // A chunk whose first sample is at `count` by counting the samples
    // (seconds), stamped `offset` seconds later than that.
    void Add(double count, double offset);

    // The stamps less the count at `count`, as the line gives it; 0 before
    // any stamp.
    double OffsetAt(double count) const;

    // Seconds on the steady clock per second of count, less 1: below 0 for
    // a card whose clock runs fast.
    double Drift() const;

    // Moves the line by `seconds` and keeps its slope: the source's clock
    // stepped.
    void Shift(double seconds);

    bool Empty() const { return m_weight <= 0; }

    // How far the stamps stray from the line, squared (seconds²).
    double Scatter() const;

private:
    // Sums over the stamps, each weighed by its age (halving every quarter
    // minute or so); counts relative to the first.
    double m_origin = 0;
    double m_lastCount = 0;
    double m_weight = 0;
    double m_sumX = 0;
    double m_sumY = 0;
    double m_sumXX = 0;
    double m_sumXY = 0;
    double m_sumStray = 0;
};

#endif
