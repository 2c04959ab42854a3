/*
 * Lets the user pick a script file through the current prompts and compiles it. The path travels
 * only through the edit field, so a typed path compiles the same way as a chosen one. Both button
 * handlers run under Guarded.
 */
#include "app/ui/CTabScripting.h"

#include <string>
#include <vector>

#include "app/core/ErrorGuard.h"
#include "app/core/Prompts.h"
#include "app/ui/TBusyScope.h"
#include "compiler/CompileScript.h"
#include "objlib/LogChannel.h"

namespace {

const std::vector<std::string> kScriptFilters = {"Script Code Files (*.zyn.c)", "Script Header Files (*.zyn.h)",
                                                 "All Files (*)"};

}  // namespace

CTabScripting::CTabScripting(QWidget* parent) : QWidget(parent) {
    ui.setupUi(this);
    connect(ui.selectScriptButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { OnBnClickedSelectScript(); }); });
    connect(ui.compileScriptButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { OnBnClickedCompileScript(); }); });
}

void CTabScripting::OnBnClickedSelectScript() {
    Prompts* prompts = CurrentPrompts();
    // With no prompts or a cancelled dialog the path is empty, and the edit keeps its old text.
    const std::string path = prompts ? prompts->OpenFile(FileKind::Script, kScriptFilters) : std::string();
    if (path.empty()) return;
    const QString text = QString::fromLocal8Bit(path);
    ui.scriptPathEdit->setText(text);
    // The caret after the last character keeps the file name in view.
    ui.scriptPathEdit->setCursorPosition(static_cast<int>(text.size()));
}

void CTabScripting::OnBnClickedCompileScript() {
    // The local 8-bit encoding matches the conversion used when a chosen path is put into the
    // edit.
    const std::string path = ui.scriptPathEdit->text().toLocal8Bit().toStdString();
    LogInfo(&ProtocolLog, "\nCompiling script '%s'\n", path.c_str());
    const TBusyScope busy;
    // The inner Guarded reports at error level, and the success line is logged only when
    // CompileScript returns. The busy scope ends with the method on either way out.
    Guarded(
        [&] {
            CompileScript(path.c_str(), true);
            LogInfo(&ProtocolLog, "Script has been compiled successfully.\n");
        },
        LogLevelError);
}
