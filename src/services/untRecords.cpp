/*
 * Each accessor returns its own function-local static, so every caller shares one instance, built
 * on first use; isLocal compares DBAdd with kLocationLocal.
 */
#include "untRecords.h"

bool TDBLink::isLocal() const {
    return DBAdd == QString::fromUtf8(kLocationLocal);
}

TRunInfo &RunInfo() {
    static TRunInfo info;
    return info;
}

TDBLink &DBLink() {
    static TDBLink link;
    return link;
}

TOperatorInfo &OperatorInfo() {
    static TOperatorInfo info;
    return info;
}

TCorpInfo &CorpInfo() {
    static TCorpInfo info;
    return info;
}

TGSSSInfo &GSSSInfo() {
    static TGSSSInfo info;
    return info;
}
