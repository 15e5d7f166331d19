#include "untScreenTable.h"

#include "untAbout.h"
#include "untCK.h"
#include "untCkList.h"
#include "untCkthList.h"
#include "untCktj.h"
#include "untCktj2.h"
#include "untClientList.h"
#include "untCorp.h"
#include "untEmployeeList.h"
#include "untGRSZ.h"
#include "untGsss.h"
#include "untJxcList.h"
#include "untJxcMaster.h"
#include "untKccsh.h"
#include "untKcdqb.h"
#include "untKcl.h"
#include "untMDBWH.h"
#include "untMSSQLWH.h"
#include "untModiyfPassword.h"
#include "untOperator.h"
#include "untRecords.h"
#include "untRkList.h"
#include "untRktcList.h"
#include "untRktj.h"
#include "untRktj2.h"
#include "untScreenRegistry.h"
#include "untTptj.h"
#include "untTptj2.h"
#include "untVerConvert.h"
#include "untWlList.h"
#include "untZzcxList.h"
#include "untZzcxtj.h"
#include "untZzcxtj2.h"
#include "unttpList.h"

#include <vector>

// The one table that maps the main window's actions to their screens. A module that brings a
// screen includes its header above and adds its row below:
//   ChildScreen<TfrmRkList>("acRkd")    a child window: one instance, brought forward when open
//   DialogScreen<TfrmKccsh>("acKccsh")  a modal dialog: created, shown, freed
// For "acDBMaintenance" the main window checks the location before the row is used; its row picks
// the dialog of the back-end in a factory of its own:
//   {"acDBMaintenance", ScreenKind::Dialog, [](QWidget *p) -> QWidget * {
//        return DBLink().DBKind == 1 ? static_cast<QWidget *>(new TfrmMSSQLWH(p)) : new TfrmMDBWH(p); }}
// An action without a row does nothing.
namespace {
const std::vector<ScreenEntry> &screenTable() {
    static const std::vector<ScreenEntry> rows = {
        DialogScreen<TfrmAbout>("acAbortSoft"),
        ChildScreen<TfrmCorp>("acCorpInfo"),
        ChildScreen<TfrmCK>("acCk"),
        ChildScreen<TfrmWlList>("acWp"),
        ChildScreen<TfrmEmployeeList>("acYg"),
        ChildScreen<TfrmRkList>("acRkd"),
        ChildScreen<TfrmCkList>("acCkd"),
        ChildScreen<TfrmClientList>("acWldw"),
        ChildScreen<TfrmRktcList>("acRktcd"),
        ChildScreen<TfrmCkthList>("acCkthd"),
        ChildScreen<TfrmTpList>("acTp"),
        ChildScreen<TfrmZzcxList>("acZzcx"),
        ChildScreen<TfrmOperator>("acUserManage"),
        DialogScreen<TfrmModifyPassword>("acModifyPassword"),
        DialogScreen<TfrmGsss>("acGsss"),
        DialogScreen<TfrmGRSZ>("acGrss"),
        DialogScreen<TfrmVerConvert>("acVerConvert"),
        {QStringLiteral("acDBMaintenance"), ScreenKind::Dialog,
         [](QWidget *parent) -> QWidget * {
             if (DBLink().DBKind == 1)
                 return new TfrmMSSQLWH(parent);
             return new TfrmMDBWH(parent);
         }},
        ChildScreen<TfrmJxcList>("acJxcList"),
        ChildScreen<TfrmJxcMaster>("acJxcMaster"),
        DialogScreen<TfrmKccsh>("acKccsh"),
        ChildScreen<TfrmKcdqb>("acKcdqb"),
        ChildScreen<TfrmKcl>("acKcl"),
        ChildScreen<TfrmRktj>("acRktj"),
        ChildScreen<TfrmRktj2>("acRktj2"),
        ChildScreen<TfrmCktj>("acCktj"),
        ChildScreen<TfrmCktj2>("acCktj2"),
        ChildScreen<TfrmTptj>("acTptj"),
        ChildScreen<TfrmTptj2>("acTptj2"),
        ChildScreen<TfrmZzcxtj>("acZzcxtj"),
        ChildScreen<TfrmZzcxtj2>("acZzcxtj2"),
    };
    return rows;
}
} // namespace

void RegisterProgramScreens() {
    for (const ScreenEntry &row : screenTable())
        RegisterScreen(row);
}
