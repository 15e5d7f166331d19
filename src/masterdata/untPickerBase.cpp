/*
 * Builds the layout the pickers share: the top row, then the grid bound to AQryMaster through
 * dsMaster. Subclasses add widgets with addToTopRow and implement btnOKClick.
 */
#include "untPickerBase.h"

#include "untSimpleBase.h"

TfrmPickerBase::TfrmPickerBase(QWidget *parent, const QString &sourceName, const QString &cancelName)
    : TfrmBase(parent) {
    AQryMaster = new TDataSet(this);
    AQryMaster->setObjectName(QStringLiteral("AQryMaster"));
    dsMaster = new TDataSource(this);
    dsMaster->setObjectName(sourceName);
    dsMaster->setDataSet(AQryMaster);

    // Created before the buttons are added. Because addToTopRow inserts before btnOK, subclass
    // widgets end up ahead of both buttons.
    m_top = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(cancelName);
    m_top->addWidget(btnOK);
    m_top->addWidget(btnCancel);
    m_top->addStretch();
    contentLayout()->addLayout(m_top);

    grdList = new TDBGrid(this);
    grdList->setObjectName(QStringLiteral("grdList"));
    grdList->setDataSource(dsMaster);
    grdList->setFooterVisible(true);
    grdList->setTitleButtons(true);
    // A click on a column title sorts the grid by that column.
    grdList->onTitleClick = [this](int column) {
        RunGuarded([&] { GridTitleSort(grdList, column); });
    };

    // OK goes through RunGuarded; Cancel only closes the screen.
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { closeScreen(); });
}
