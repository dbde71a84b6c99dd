// The standard font dialog over Qt's font dialog. It starts from fAttrs and
// sNominalPointSize (FNTS_INITFROMFATTRS) or from the family name, and answers with the
// chosen font in fAttrs, sNominalPointSize (tenths of a point), fxPointSize and the family
// name buffer. OK without a change answers DID_OK and leaves the record as it was given: a
// face name from another system ("Helv") is not replaced by the family it shows here.
// FNTS_BITMAPONLY has no meaning on this desktop: every font is offered.
//
// Not done here: printer fonts, preview texts, point size lists, a dialog procedure of the
// program, colours.
#include "platform/dlgctl.h"

#include <QFontDialog>
#include <QFontInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pmi {
namespace {

QFont InitialFont(const FONTDLG& d) {
    const LONG points = d.sNominalPointSize > 0 ? d.sNominalPointSize / 10 : 0;
    if (d.fl & FNTS_INITFROMFATTRS) return FontFromFattrs(d.fAttrs, points);
    std::string family;
    if (d.pszFamilyname) family.assign(d.pszFamilyname, strnlen(d.pszFamilyname, d.usFamilyBufLen));
    if (family.empty()) return DefaultFont();
    return FontFromNameSize(std::to_string(points > 0 ? points : 10) + "." + family);
}

} // namespace

// Fills the record's answer from a chosen font.
void StoreFont(FONTDLG* pfntd, const QFont& font) {
    FattrsFromFont(font, &pfntd->fAttrs);
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
    pfntd->sNominalPointSize = static_cast<SHORT>(std::lround(points * 10));
    pfntd->fxPointSize = static_cast<FIXED>(std::lround(points * 65536.0));
    pfntd->usWeight = static_cast<USHORT>(std::clamp(font.weight() / 100, 1, 9));
    pfntd->usWidth = 5;
    if (pfntd->pszFamilyname && pfntd->usFamilyBufLen > 0) {
        const std::string family = FromUnicode(QFontInfo(font).family());
        const size_t n = std::min<size_t>(family.size(), pfntd->usFamilyBufLen - 1u);
        std::memcpy(pfntd->pszFamilyname, family.data(), n);
        pfntd->pszFamilyname[n] = '\0';
    }
    pfntd->lReturn = DID_OK;
}

namespace {

// The same choice in the dialog: family, style, size, underline and strikeout.
bool SameChoice(const QFont& a, const QFont& b) {
    const QFontInfo ia(a), ib(b);
    return ia.family() == ib.family() && ia.styleName() == ib.styleName() &&
           ia.bold() == ib.bold() && ia.italic() == ib.italic() &&
           std::lround(ia.pointSizeF() * 10) == std::lround(ib.pointSizeF() * 10) &&
           a.underline() == b.underline() && a.strikeOut() == b.strikeOut();
}

void RunQtFontDialog(HWND hwndOwner, FONTDLG* pfntd) {
    QWidget* owner = nullptr;
    if (Window* o = Find(hwndOwner); o && o->peer) owner = o->peer->window();
    // Name the style of the face in use, or the dialog preselects the first style of the
    // family (an oblique one, say) and answers with it though the user changed nothing.
    QFont initial = InitialFont(*pfntd);
    initial.setStyleName(QFontInfo(initial).styleName());
    auto* dlg = new QFontDialog(initial, owner);
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->setOption(QFontDialog::DontUseNativeDialog);
    const QFont shown = dlg->currentFont(); // what the dialog made of the initial font
    if (pfntd->pszTitle) dlg->setWindowTitle(ToUnicode(pfntd->pszTitle));
    dlg->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    auto done = std::make_shared<bool>(false);
    QObject::connect(dlg, &QDialog::finished, dlg, [done] {
        *done = true;
        WakeQueue();
    });
    dlg->open();
    RunModalLoop([done] { return *done; });
    pfntd->lReturn = DID_CANCEL;
    if (dlg->result() == QDialog::Accepted) {
        if (SameChoice(dlg->selectedFont(), shown))
            pfntd->lReturn = DID_OK;
        else
            StoreFont(pfntd, dlg->selectedFont());
    }
    dlg->hide();
    dlg->deleteLater();
}

} // namespace
} // namespace pmi

HWND WinFontDlg(HWND, HWND hwndOwner, PFONTDLG pfntd) {
    if (!pfntd) return NULLHANDLE;
    const std::string face(pfntd->fAttrs.szFacename, strnlen(pfntd->fAttrs.szFacename, FACESIZE));
    return pmi::RunStandardDialog(hwndOwner, PmModalKind::FontDialog, pfntd->pszTitle, face,
                                  pfntd->fl, &pfntd->lReturn, pfntd,
                                  [&] { pmi::RunQtFontDialog(hwndOwner, pfntd); });
}

void PmScriptExpectFontDialog(const std::string& pointsDotFace, USHORT fsSelection) {
    PmScriptStep step;
    step.kind = PmModalKind::FontDialog;
    step.answer = pointsDotFace.empty() ? DID_CANCEL : DID_OK;
    if (!pointsDotFace.empty()) {
        step.action = [pointsDotFace, fsSelection](void* p) {
            QFont font = pmi::FontFromNameSize(pointsDotFace);
            font.setItalic(fsSelection & FATTR_SEL_ITALIC);
            font.setUnderline(fsSelection & FATTR_SEL_UNDERSCORE);
            font.setStrikeOut(fsSelection & FATTR_SEL_STRIKEOUT);
            font.setBold(fsSelection & FATTR_SEL_BOLD);
            pmi::StoreFont(static_cast<FONTDLG*>(p), font);
        };
    }
    PmScriptExpect(step);
}
