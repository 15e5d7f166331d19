/*
 * Derives the disassembly kind from the assembly kind, keeping its two grids and table. It changes
 * only texts and codes: *009 for the upper grid and *010 for the lower one, the kind value that
 * tells its rows apart from assemblies in the shared tables, and the shortage message.
 */
#include "untCxdEdit.h"

#include "untZzdEdit.h"

// The assembly with its own texts and codes.
const DocumentKind &DisassemblyKind() {
    static const DocumentKind kind = [] {
        DocumentKind k = AssemblyKind();
        k.title = QStringLiteral("拆卸单");
        k.code = QStringLiteral("*009");
        k.kindValue = QStringLiteral("拆卸单");
        k.shortageTitle =
            QStringLiteral("以下物品库存不足,无法将上列表格里的出库物品拆卸成下列表格里的入库物品!");
        k.lower.code = QStringLiteral("*010");
        k.lower.band = QStringLiteral("将上列出库物品拆卸成下列入库物品");
        k.documentTitle = QStringLiteral("拆卸单");
        return k;
    }();
    return kind;
}

TfrmCxdEdit::TfrmCxdEdit(QWidget *parent) : TfrmDocEdit(DisassemblyKind(), parent) {
    setObjectName(QStringLiteral("frmCxdEdit"));
}
