/*
 * Drops taken samples from the front, at most all held.
 */
#include "made_sound.h"

#include <algorithm>

void MadeSound::Taken(size_t count)
{
    count = std::min(count, m_samples.size());
    m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<long>(count));
}
