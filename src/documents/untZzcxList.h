#pragma once

#include "untDocList.h"

// "组装拆卸单": assemblies and disassemblies of a date range, narrowed by kind and warehouse.
// 新增 offers both kinds; modify and view open the editor of the row's kind.
class TfrmZzcxList : public TfrmDocList {
    Q_OBJECT
public:
    explicit TfrmZzcxList(QWidget *parent = nullptr);

    QComboBox *cbbKind = nullptr;
    QMenu *pmNew = nullptr;

    // New document of the kind given ("组装单" or "拆卸单").
    TfrmDocEdit *AppendDocument(bool disassembly);
    void AppendRecord() override;

protected:
    TfrmDocEdit *CreateEditor(bool isNew) override;
    const DocumentKind &EditorKind(bool isNew) const override;
    SqlFragment FilterConditions() const override;

private:
    bool disassemblyOpened(bool isNew) const;
    bool m_newDisassembly = false;
};
