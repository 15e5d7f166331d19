#pragma once

// Helpers the source files of the data set share; not for use outside it.

#include <QVariant>

namespace datasetinternal {

// Restores a flag when leaving the scope, also on an error.
class FlagGuard {
public:
    FlagGuard(bool &flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~FlagGuard() { m_flag = m_old; }

private:
    bool &m_flag;
    bool m_old;
};

inline bool sameValue(const QVariant &a, const QVariant &b) {
    const bool an = a.isNull() || !a.isValid();
    const bool bn = b.isNull() || !b.isValid();
    if (an || bn)
        return an == bn;
    return a == b;
}

} // namespace datasetinternal
