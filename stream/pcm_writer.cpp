/*
 * Sends the made samples as raw bytes and remembers between calls how much of a split first sample
 * has gone.
 */
#include "pcm_writer.h"

#include "sound/made_sound.h"

PcmWriter::Result PcmWriter::Pump(MadeSound& sound, const ByteWriter& write)
{
    const std::vector<int16_t>& samples = sound.Samples();
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples.data());
    const size_t total = samples.size() * sizeof(int16_t);
    WriteOutcome outcome;
    if (m_sentBytes < total)
        outcome = WriteWhatFits(write, bytes + m_sentBytes, total - m_sentBytes);
    m_sentBytes += outcome.taken;
    // Whole samples written go; a half-written one stays with its written
    // half counted.
    const size_t whole = m_sentBytes / sizeof(int16_t);
    // With 5 bytes written, 2 samples leave and 1 byte stays counted. This comes before the
    // failure check, so bytes taken before a failure count too.
    sound.Taken(whole);
    m_sentBytes -= whole * sizeof(int16_t);
    if (outcome.failed)
        return Result::Failed;
    return sound.Samples().empty() ? Result::Done : Result::Pending;
}
