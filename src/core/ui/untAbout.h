#pragma once

#include "untSimpleBase.h"

// The about box: product title, vendor and the computer's system information.
class TfrmAbout : public TfrmSimpleBase {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);
};

// The operating system's name and version, the user and the computer, and the physical memory in MB,
// one item per line.
QString SystemInformationText();

// Physical memory in MB (MemTotal of /proc/meminfo); 0 when it cannot be read.
qint64 PhysicalMemoryMB();
