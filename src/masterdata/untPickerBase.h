#pragma once

#include "untBase.h"
#include "untDBGrid.h"
#include "untDataSet.h"

#include <QHBoxLayout>
#include <QPushButton>

// What the item and the partner picker share: the data set with its source, the top row (the
// picker's own widgets, then "确定(&O)" and "取消(&C)"), the grid below it with its footer and title
// sort, and the opening protocol of a document editor: one window per caption, owned by the editor
// that opened it (closing the editor closes it), brought to the front when it is open.
class TfrmPickerBase : public TfrmBase {
    Q_OBJECT
public:
    TDataSet *AQryMaster = nullptr;
    TDataSource *dsMaster = nullptr;
    TDBGrid *grdList = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // "确定(&O)": what the picker does with the chosen rows.
    virtual void btnOKClick() = 0;

protected:
    // `sourceName` and `cancelName` are the object names of the data source and the cancel button.
    TfrmPickerBase(QWidget *parent, const QString &sourceName, const QString &cancelName);

    // Widgets placed before the buttons of the top row.
    void addToTopRow(QWidget *widget) { m_top->insertWidget(m_top->indexOf(btnOK), widget); }

    // The opening protocol: the open picker with `caption` comes to the front and is returned;
    // otherwise a new one owned by `editor` gets the caption and is returned unshown.
    template <typename Picker>
    static Picker *FindOrCreate(TfrmBase *editor, const QString &caption, bool *created) {
        *created = false;
        if (TfrmBase *open = TfrmBase::findScreen(caption)) {
            open->bringToFront();
            return qobject_cast<Picker *>(open);
        }
        auto *picker = new Picker;
        picker->setOwnerScreen(editor);
        picker->setCaption(caption);
        *created = true;
        return picker;
    }

private:
    QHBoxLayout *m_top = nullptr;
};
