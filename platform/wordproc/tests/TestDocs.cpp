/*
 * Makes the sample documents of the word processor's tests and the means to look at results.
 * Fixtures come as RTF or DOCX bytes, or as a QTextDocument built with a cursor; the PNG and JPEG
 * helpers feed pictures to them. The other half reads back: `pdfPages` runs pdftotext and turns
 * its output into pages of words with boxes, and `dump` walks a document's frames, tables, cells,
 * paragraphs and runs into lines of text, so that two documents can be compared as strings.
 * Nothing is kept between calls but one compiled regular expression. A change to a fixture or to
 * the dump's wording changes what any test holding such a text sees.
 */
#include "TestDocs.h"
#include "host/tests/ChildProgram.h"

#include "wordproc/WpDocumentParts.h"
#include "wordproc/WpDocumentRules.h"
#include "wordproc/WpDocx.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpZip.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cmath>

namespace wptest {

using namespace wordproc;

// The bullets are in RTF's older form: `\pntext` holds the bullet as plain text for readers
// without lists, and `\*\pn` describes the list itself. The second item, "dos", has a `\pntext`
// but no `\pn` and no `\pard`, so its indents and its place in the list carry over from "uno". The
// `\pard` after it ends the list. `\'f1` is ñ in code page 1252, the one named at the top.
QByteArray wordPadFixture() {
    return QByteArray(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang11274{\\fonttbl{\\f0\\fnil\\fcharset0 "
        "Calibri;}"
        "{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
        "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
        "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang11274 Se\\'f1or Juez: \\b negrita\\b0  y "
        "\\i cursiva\\i0\\par\r\n"
        "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li720\\sa200"
        "\\sl276\\slmult1 uno\\par\r\n"
        "{\\pntext\\f1\\'B7\\tab}dos\\par\r\n"
        "\\pard\\sa200\\sl276\\slmult1\\qc\\cf1 centrado rojo\\cf0\\par\r\n"
        "}\r\n");
}

// Red grows with x and green with y, so a picture that is flipped, cropped or mixed up with
// another shows it. In whole numbers a 40 x 30 image has 20 * 255 / 40 = 127 red and 15 * 255 / 30
// = 127 green at its middle. The same size gives the same pixels each time. Both sides must be
// above zero.
QByteArray samplePng(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 160));
    // The pen is two pixels wide and lies half on each side of its line, so the rectangle starts
    // at 1 and is 3 short of the image's size: the frame's whole width stays inside the picture.
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(1, 1, width - 3, height - 3);
    // The painter lets go of the image before it is saved below.
    p.end();
    QByteArray bytes;
    // The buffer writes straight into `bytes`, which is declared before it and so outlives it.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// One flat colour, saved at the writer's default quality. JPEG is lossy, so pixels read back may
// be a little off (30, 90, 160), while the encoded bytes can still be compared as they are.
QByteArray sampleJpeg(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(30, 90, 160));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}

// Built in the order RTF asks for: fonts, colours, styles and lists first, since the body names
// them by number (`\f1`, `\cf2`, `\ls1`), then the page, header, footer and body. Groups opened
// with `\*` may be skipped whole by a reader that does not know them, and their text must not
// reach the page.
QByteArray wordFixture() {
    QByteArray png = samplePng(40, 30).toHex();
    QByteArray r;
    // Neighbouring string literals are joined with nothing between them, and some control words
    // below are cut across two of them. A space or a break added at such a cut would end the word
    // early and change its meaning.
    r += "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\adeff31507\\deff0\\stshfdbch31505\\stshfloch31506"
         "\\deflang11274\\deflangfe11274\\themelang11274\r\n";
    // The font numbers jump from 1 to 3 to 37, so a font has to be found by its number and not by
    // its place. Font 37 has a group inside its entry: its name is the text after that group,
    // Verdana, and not the Calibri within it.
    r +=
        "{\\fonttbl{\\f0\\fbidi \\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}"
        "{\\f1\\fbidi \\fswiss\\fcharset0\\fprq2{\\*\\panose 020b0604020202020204}Arial;}\r\n"
        "{\\f3\\fbidi \\froman\\fcharset2\\fprq2{\\*\\panose 05050102010706020507}Symbol;}"
        "{\\f37\\fbidi \\fswiss\\fcharset0\\fprq2{\\*\\falt Calibri}Verdana;}}\r\n";
    // The lone semicolon at the start is entry 0, the automatic colour, so counting starts there:
    // 1 is black, 2 blue, 3 cyan, 4 yellow, 5 red. The link's `\cf2` is therefore blue and the
    // cell's `\clcbpat4` yellow.
    r += "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue255;"
         "\\red255\\green255\\blue0;"
         "\\red255\\green0\\blue0;\\ctextone\\ctint255\\cshade255\\red0\\green0\\blue0;}\r\n";
    r += "{\\*\\defchp \\fs24\\lang11274 }{\\*\\defpap \\ql \\li0\\ri0\\widctlpar\\wrapdefault}\r\n";
    r += "{\\stylesheet{\\ql \\li0\\ri0\\widctlpar\\wrapdefault\\f0\\fs24\\lang11274 \\snext0 Normal;}"
         "{\\*\\cs10 \\additive \\ssemihidden Default Paragraph Font;}"
         "{\\s15\\ql \\li0\\ri0\\widctlpar\\tqc\\tx4419\\tqr\\tx8838 \\sbasedon0 \\snext15 header;}}\r\n";
    r += "{\\*\\listtable{\\list\\listtemplateid-1306472214\\listhybrid{"
         "\\listlevel\\levelnfc0\\levelnfcn0\\leveljc0"
         "\\leveljcn0\\levelfollow0\\levelstartat1\\levelspace0\\levelindent0{"
         "\\leveltext\\leveltemplateid201981967"
         "\\'02\\'00.;}{\\levelnumbers\\'01;}\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\fi-360\\li720\\lin720 }"
         "{\\listlevel\\levelnfc4\\levelnfcn4\\leveljc0\\levelfollow0\\levelstartat1{\\leveltext\\'02\\'01.;}"
         "{\\levelnumbers\\'01;}\\fi-360\\li1440\\lin1440 }{\\listname ;}\\listid1181044544}\r\n"
         "{\\list\\listtemplateid77\\listsimple{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\levelfollow0"
         "\\levelstartat1{\\leveltext\\'01\\u-3913 ?;}{\\levelnumbers;}\\f3\\fi-360\\li720 }{\\listname ;}"
         "\\listid22}}\r\n";
    // Paragraphs do not name a list by its id but by its override: `\ls1` leads to list 1181044544
    // and `\ls2` to list 22. Without this table the `\ls` numbers in the body lead nowhere.
    r += "{\\*\\listoverridetable{\\listoverride\\listid1181044544\\listoverridecount0\\ls1}"
         "{\\listoverride\\listid22\\listoverridecount0\\ls2}}\r\n";
    r += "{\\*\\rsidtbl \\rsid1051657\\rsid7547870}{\\mmathPr\\mmathFont34\\mbrkBin0}\r\n";
    // Title, author and operator are plain text in groups without `\*`, so a reader has to know
    // `\info` to keep "Demanda" and "Estudio" out of the body.
    r += "{\\info{\\title Demanda}{\\author Estudio}{\\operator "
         "Estudio}{\\creatim\\yr2024\\mo3\\dy5\\hr10\\min2}"
         "{\\version2}{\\edmins1}{\\nofpages1}{\\nofwords12}{\\*\\company Estudio Juridico}}\r\n";
    r += "{\\*\\xmlnstbl {\\xmlns1 http://schemas.microsoft.com/office/word/2003/wordml}}\r\n";
    // An A4 page in twips, 1440 to the inch: 11906 x 16838, with side margins of 1701 (3 cm) and
    // 1417 (2.5 cm) above and below.
    r += "\\paperw11906\\paperh16838\\margl1701\\margr1701\\margt1417\\margb1417\\gutter0\\ltrsect \r\n";
    // A long run of document settings, none of them text. In the two character lists the braces
    // are written `\'7d` and `\'7b`: a bare brace there would open or close a group and unbalance
    // the rest of the file.
    r += "\\widowctrl\\ftnbj\\aenddoc\\trackmoves0\\trackformatting1\\donotembedsysfont1\\relyonvml0\\donotem"
         "bedlingdata0"
         "\\grfdocevents0\\validatexml1\\showplaceholdtext0\\ignoremixedcontent0\\saveinvalidxml0\\showxmlerr"
         "ors1"
         "\\noxlattoyen\\expshrtn\\noultrlspc\\dntblnsbdb\\nospaceforul\\formshade\\horzdoc\\dgmargin\\dghspa"
         "ce180"
         "\\dgvspace180\\dghorigin1701\\dgvorigin1417\\dghshow1\\dgvshow1\\jexpand\\viewkind1\\viewscale100\\"
         "pgbrdrhead"
         "\\pgbrdrfoot\\splytwnine\\ftnlytwnine\\htmautsp\\nolnhtadjtbl\\useltbaln\\alntblind\\lytcalctblwd"
         "\\lyttblrtgr\\lnbrkrule\\nobrkwrptbl\\snaptogridincell\\allowfieldendsel\\wrppunct\\asianbrkrule\\r"
         "sidroot7547870"
         "\r\n{\\*\\fchars !),.:\\'3b?]\\'7d}{\\*\\lchars "
         "([\\'7b}\\nogrowautofit\\usenormstyforlist\\noindnmbrts"
         "\\felnbrelev\\nocxsptable\\indrlsweleven\\noafcnsttbl\\afelev\\utinl\\hwelev\\spltpgpar\\notcvasp"
         "\\notbrkcnstfrctbl\\notvatxbx\\krnprsnet\\cachedcolbal \\nouicompat \\fet0\r\n";
    r += "{\\*\\wgrffmtfilter 2450}\\nofeaturethrottle1\\ilfomacatclnup0\\ltrpar \\sectd \\ltrsect"
         "\\linex0\\headery708\\footery708\\colsx708\\endnhere\\sectlinegrid360\\sectdefaultcl\\sftnbj\r\n";
    // The header's text belongs to the header alone and not to the body that follows. Sizes come
    // in pairs: `\afs24` goes with the right-to-left run and `\fs20` with the left-to-right one,
    // so the text shown is 10 pt and not 12.
    r += "{\\header \\ltrpar \\pard\\plain \\ltrpar\\s15\\qc \\li0\\ri0\\widctlpar\\tqc\\tx4419\\tqr\\tx8838"
         "\\wrapdefault\\rtlch\\fcs1 \\af0\\afs24 \\ltrch\\fcs0 \\f1\\fs20\\lang11274 {\\rtlch\\fcs1 \\af0 "
         "\\ltrch\\fcs0 "
         "\\i Estudio Jur\\'eddico}{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\par }}\r\n";
    // A field has two halves: the instruction, `PAGE`, and the last result, "1". Taking both as
    // text would print the instruction in the footer. The four backslashes before the star are two
    // in the RTF, which stand for one in the instruction.
    r += "{\\footer \\ltrpar \\pard\\plain \\ltrpar\\s16\\qr \\li0\\ri0\\widctlpar\\wrapdefault\\f1\\fs16 "
         "{\\field"
         "{\\*\\fldinst {\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0  PAGE   \\\\* MERGEFORMAT }}{\\fldrslt "
         "{\\rtlch\\fcs1 \\af0 "
         "\\ltrch\\fcs0 \\lang1024\\langfe1024\\noproof 1}}}\\sectd "
         "\\ltrsect\\linex0\\endnhere\\sectdefaultcl\\sftnbj "
         "{\\par }}\r\n";
    r += "{\\*\\pnseclvl1\\pnucrm\\pnstart1\\pnindent720\\pnhang {\\pntxta .}}\r\n";
    r += "\\pard\\plain \\ltrpar\\qj "
         "\\li0\\ri0\\sa160\\sl259\\slmult1\\widctlpar\\wrapdefault\\aspalpha\\aspnum"
         "\\faauto\\adjustright\\rin0\\lin0\\itap0 \\rtlch\\fcs1 \\af0\\afs24\\alang1025 \\ltrch\\fcs0 "
         "\\f1\\fs24\\lang11274\\langfe1033\\cgrid\\langnp11274\\langfenp1033 {\\rtlch\\fcs1 \\af0 "
         "\\ltrch\\fcs0 "
         "\\b\\insrsid7547870 Se\\'f1or Juez:}{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid7547870  "
         "{\\*\\bkmkstart inicio}Juan P\\u233\\'e9rez{\\*\\bkmkend inicio}, con domicilio en la calle "
         "\\ldblquote Mitre\\rdblquote  N\\u176\\'b0 120, reclama \\u8364\\'80 1.000 "
         "\\endash  ver {\\field{\\*\\fldinst {HYPERLINK \"http://www.pjba.gov.ar/\"}}{\\fldrslt "
         "{\\ul\\cf2 el sitio}}}.}{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\par }\r\n";
    // `\listtext` repeats the number as text, "1." and a tab, for readers without lists. One that
    // builds the list from `\ls1\ilvl0` must drop it, or the number shows twice.
    r += "\\pard \\ltrpar\\ql \\fi-360\\li720\\ri0\\widctlpar\\wrapdefault\\ls1\\ilvl0\\itap0 "
         "{\\listtext\\pard\\plain"
         " \\f1\\fs24 1.\\tab}{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 Primer punto}{\\par }\r\n";
    // Here `\listtext` comes before the `\pard` and not after it as in the first item, so a reader
    // cannot count on either order. `\ilvl1` puts the item on the list's second level.
    r += "{\\listtext\\pard\\plain \\f1\\fs24 a.\\tab}\\pard \\ltrpar\\ql "
         "\\fi-360\\li1440\\ri0\\widctlpar\\ls1\\ilvl1"
         " {Subpunto}{\\par }\r\n";
    // This item gives `\ls2` without an `\ilvl`, so its level is 0, the one `\pard` resets to.
    r += "{\\listtext\\pard\\plain \\f3\\fs24 \\u-3913 ?\\tab}\\pard \\ltrpar\\ql \\fi-360\\li720\\ri0\\ls2 "
         "{Vi\\'f1eta}"
         "{\\par }\r\n";
    // A 2 x 3 table: the first row's last two cells merged, the first column merged down.
    r += "\\pard\\plain \\ltrpar\\ql \\li0\\ri0\\widctlpar\\intbl\\wrapdefault\\f1\\fs20 \r\n";
    // The row's definition stands before the cells and again, shorter, before `\row`, so a reader
    // must take the second as a replacement and not as three more cells. `\cellx` gives right
    // edges: from -108 to 2834, 5776 and 8718 each cell is 2942 wide. `\clvmgf` opens a merge
    // downwards, `\clmgf` one across, and `\clmrg` goes on with it. The merged cell still has its
    // own empty `\cell`, so three ends match three edges.
    r +=
        "\\trowd \\irow0\\irowband0\\ltrrow\\ts11\\trgaph108\\trleft-108\\trbrdrt\\brdrs\\brdrw10 "
        "\\trbrdrl\\brdrs"
        "\\brdrw10 \\trftsWidth1\\tblind0\\tblindtype3 \\clvmgf\\clvertalc\\clbrdrt\\brdrs\\brdrw10 "
        "\\clbrdrl\\brdrs"
        "\\brdrw10 \\clbrdrb\\brdrs\\brdrw10 \\clbrdrr\\brdrs\\brdrw10 \\cltxlrtb\\clftsWidth3\\clwWidth2942 "
        "\\cellx2834\\clmgf\\clcbpat4\\clbrdrt\\brdrs\\brdrw10 "
        "\\cltxlrtb\\cellx5776\\clmrg\\clbrdrt\\brdrs\\brdrw10 "
        "\\cellx8718\\pard \\ltrpar\\ql \\intbl {Autos}\\cell {Expediente}\\cell \\cell \\pard \\ltrpar"
        "\\intbl {\\trowd "
        "\\irow0\\trgaph108\\trleft-108\\clvmgf\\clvertalc\\cellx2834\\clmgf\\clcbpat4\\cellx5776"
        "\\clmrg\\cellx8718"
        "\\row }\r\n";
    // `\clvmrg` joins the first cell to the one above, and its `\cell` comes with no text. The
    // last cell holds two paragraphs, "Civil" in bold and "Juzgado 3". No definition is repeated
    // before this `\row`: the one ahead of the cells holds.
    r += "\\trowd \\irow1\\irowband1\\lastrow "
         "\\ltrrow\\trgaph108\\trleft-108\\clvmrg\\clbrdrt\\brdrs\\brdrw10 "
         "\\cellx2834\\clbrdrt\\brdrs\\brdrw10 \\cellx5776\\clbrdrt\\brdrs\\brdrw10 \\cellx8718"
         "\\pard \\ltrpar\\intbl {\\cell 123/2024\\cell {\\b Civil}\\par Juzgado 3\\cell }\\pard "
         "\\ltrpar\\intbl "
         "{\\row }\r\n";
    // `\pard` clears `\intbl`, so this paragraph lies outside the table.
    r += "\\pard \\ltrpar\\ql \\li0\\ri0\\widctlpar\\wrapdefault\\itap0 {\\rtlch \\ltrch Firma:}{\\par }\r\n";
    // The picture comes twice, as a PNG in `\shppict` and as a metafile in `\nonshppict` for older
    // readers; a reader takes one of them, or the picture doubles. Its goal of 600 x 450 twips is
    // the 40 x 30 pixels at 96 to the inch, 15 twips each.
    r += "\\pard \\ltrpar\\qc {{\\*\\shppict{\\pict{\\*\\picprop\\shplid1025{\\sp{\\sn shapeType}{\\sv 75}}}"
         "\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0\\picw1058\\pich794\\picwgo"
         "al600"
         "\\pichgoal450\\pngblip\\bliptag-1{\\*\\blipuid 9f2d}\r\n";
    // 128 hex digits to a line are 64 whole bytes, so a line break never parts a byte's two
    // digits. `mid` stops at the end of the data, which leaves the last line shorter.
    for (int i = 0; i < png.size(); i += 128)
        r += png.mid(i, 128) + "\r\n";
    r += "}}{\\nonshppict{"
         "\\pict\\picscalex100\\picscaley100\\picw1058\\pich794\\picwgoal600\\pichgoal450\\wmetafile8"
         "\\bliptag-1 0100090000036e00000000004500000000000400}}}{\\par }\r\n";
    // From here to the end come `\*` groups of hex data and style names, to be skipped and not
    // read as text of the document.
    r += "{\\*\\themedata "
         "504b030414000600080000002100e9de0fbfff0000001c020000130000005b436f6e74656e745f54797065735d2e78"
         "6d6cac91cb4ec3301045f748fc83e52d4a}\r\n";
    r += "{\\*\\colorschememapping 3c3f786d6c2076657273696f6e3d22312e30}\r\n";
    r += "{\\*\\latentstyles\\lsdstimax376\\lsdlockeddef0{\\lsdlockedexcept \\lsdqformat1 \\lsdpriority0 "
         "Normal;}}\r\n";
    // The last brace closes the `\rtf1` group opened in the first piece.
    r += "{\\*\\datastore 0105000002000000180000004d73786d6c322e534158584d4c5265616465722e362e30}\r\n}";
    return r;
}

// The same kinds of content as a LibreOffice file words them: font numbers 0, 4 and 5 with
// `\deff4` as the default, its own page style table, and character properties repeated after each
// `\pard\plain`. `\highlight3` and `\cf2` count from the automatic entry 0, so they are the pale
// yellow and the dark blue.
QByteArray writerFixture() {
    return QByteArray(
        "{\\rtf1\\ansi\\deff4\\adeff0\\deflang1033\\deflangfe1033\r\n"
        "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f4\\froman\\fprq2\\fcharset0 "
        "Liberation Serif;}"
        "{\\f5\\fswiss\\fprq2\\fcharset0 Liberation Sans;}}\r\n"
        "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue128;\\red255\\green255\\blue204;}\r\n"
        "{\\stylesheet{\\s0\\snext0\\hich\\af6\\dbch\\af7\\loch\\f4\\fs24\\lang1033 Default Paragraph "
        "Style;}}\r\n"
        "{\\*\\generator LibreOffice/7.4.7.2$Linux_X86_64 "
        "LibreOffice_project/40$Build-2}{\\info{\\creatim\\yr2024"
        "\\mo5\\dy2\\hr11\\min5}{\\revtim\\yr0\\mo0\\dy0\\hr0\\min0}{\\printim\\yr0\\mo0\\dy0\\hr0\\min0}}"
        "{\\*\\userprops}\\deftab709\r\n"
        "\\hyphauto1\\viewscale100\r\n"
        "{\\*\\pgdsctbl\r\n{\\pgdsc0\\pgdscuse451\\pgwsxn11906\\pghsxn16838\\marglsxn1134\\margrsxn1134"
        "\\margtsxn1134\\margbsxn1134\\pgdscnxt0 Default Page Style;}}\r\n"
        "\\formshade{\\*\\pgdscno0}\\paperh16838\\paperw11906\\margl1134\\margr1134\\margt1134\\margb1134"
        "\\sectd\\sbknone\\pgndec\\sftnnar\\saftnnrlc\\sectunlocked1\\pgwsxn11906\\pghsxn16838\\marglsxn1134"
        "\\margrsxn1134\\margtsxn1134\\margbsxn1134\\ftnbj\\ftnstart1\\ftnrstcont\\ftnnar\\aenddoc\\aftnrstco"
        "nt"
        "\\aftnstart1\\aftnnrlc\r\n"
        "{\\*\\ftnsep\\chftnsep}\\pgndec\\pard\\plain \\s0\\rtlch\\af6\\afs24\\alang1081 \\ltrch\\lang1033"
        "\\langfe2052\\hich\\af4\\loch\\widctlpar\\hyphpar0\\ltrpar\\cf0\\f4\\fs24\\lang1033\\dbch\\af8\\lang"
        "fe2052"
        "\\tx1701\\tqr\\tx9638{\\rtlch \\ltrch\\loch\\f5\\fs28\\b Cap\\uc2 \\u237\\'3f\\'3ftulo\\uc1 \\tab "
        "Fecha\\tab 01/02/2024}\r\n\\par \\pard\\plain \\s0\\widctlpar\\ltrpar\\cf0\\f4\\fs24"
        "{\\rtlch \\ltrch\\loch Texto con {\\super super}{\\sub sub} {\\strike tachado} {\\scaps versalitas} "
        "{\\highlight3 resaltado} y {\\cf2 azul}.}\r\n"
        "\\par \\pard\\plain \\s0\\widctlpar\\ltrpar\\cf0\\f4\\fs24\\pagebb{\\rtlch \\ltrch\\loch Segunda "
        "p\\'e1gina}"
        "\r\n\\par \\pard\\plain \\intbl\\itap1\\f4\\fs24{\\rtlch \\ltrch\\loch externa}\\cell"
        "\\pard\\plain \\itap2\\f4\\fs24 interna{\\nestcell}{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}"
        "{\\nonesttables\\par}\\pard\\plain \\intbl\\itap1 "
        "\\cell\\trowd\\trgaph10\\cellx3000\\cellx6000\\row\r\n"
        "\\pard\\plain \\s0\\f4\\fs24 Fin\\line nueva l\\'ednea\\page \\pard\\plain Despu\\'e9s del "
        "salto\\par }\r\n");
}

// A single cursor writes the document from top to bottom, so the order of the steps is the order
// of the text. Changing a text, a format or a picture here changes the dump of the document with
// it.
std::unique_ptr<QTextDocument> formattedDocument() {
    auto doc = newWpDocument();
    QTextCursor c(doc.get());
    // Sets a family and a size and nothing else. What is left unset stays absent, and the dump
    // tells an absent colour ("-") from one that was set.
    auto fmt = [](const QString& family, double pt) {
        QTextCharFormat f;
        f.setFontFamilies({family});
        f.setFontPointSize(pt);
        return f;
    };
    QTextBlockFormat title;
    title.setAlignment(Qt::AlignHCenter);
    title.setBottomMargin(twipsToLayout(240));
    title.setProperty(kKeepLinesProperty, true); // as Word's heading styles have it
    title.setProperty(kKeepNextProperty, true);
    // A new document already has one empty paragraph, so the title formats that one; an
    // `insertBlock` here would leave an empty line above it.
    c.setBlockFormat(title);
    QTextCharFormat t = fmt(QStringLiteral("Times New Roman"), 16);
    t.setFontWeight(QFont::Bold);
    t.setFontUnderline(true);
    // The format of the paragraph itself, apart from that of its text: the dump prints it as
    // `mark[...]`, even where the paragraph is empty.
    c.setBlockCharFormat(t);
    c.insertText(QStringLiteral("DEMANDA POR COBRO DE PESOS"), t);

    QTextBlockFormat body;
    body.setAlignment(Qt::AlignJustify);
    // The first line's indent counts from the left margin: 360 + 720 puts it 1080 twips in, while
    // the other lines start at 360.
    body.setTextIndent(twipsToLayout(720));
    body.setLeftMargin(twipsToLayout(360));
    body.setRightMargin(twipsToLayout(180));
    body.setTopMargin(twipsToLayout(120));
    body.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    c.insertBlock(body, fmt(QStringLiteral("Arial"), 12));
    QTextCharFormat plain = fmt(QStringLiteral("Arial"), 12);
    c.insertText(
        QStringLiteral(
            "Señor Juez: Juan Pérez, D.N.I. N° 20.123.456, «actor», con €, “comillas” y ‘apóstrofos’ — "),
        plain);
    QTextCharFormat it = plain;
    it.setFontItalic(true);
    it.setForeground(QColor(0, 0, 160));
    c.insertText(QStringLiteral("en cursiva azul"), it);
    // Taken from `plain` again and not from `it`, so the italics and the blue do not carry over.
    // The formats below start afresh in the same way.
    QTextCharFormat hl = plain;
    hl.setBackground(QColor(255, 255, 0));
    hl.setFontStrikeOut(true);
    c.insertText(QStringLiteral(" resaltado tachado"), hl);
    QTextCharFormat sup = plain;
    sup.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText(QStringLiteral("2"), sup);
    QTextCharFormat caps = fmt(QStringLiteral("Courier New"), 10);
    caps.setFontCapitalization(QFont::SmallCaps);
    caps.setUnderlineStyle(QTextCharFormat::DotLine);
    // Braces and the backslash are RTF's own syntax, so a writer has to escape them; a bare one
    // would break the groups or start a control word.
    c.insertText(QStringLiteral(" versalitas{llaves}\\barra\t tab"), caps);
    QTextCharFormat link = plain;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("http://www.scba.gov.ar/"));
    link.setFontUnderline(true);
    c.insertText(QStringLiteral(" enlace"), link);
    c.insertText(QString(QChar::LineSeparator) + QStringLiteral("línea nueva ΑΩ 中文 \U0001F600"), plain);

    QTextBlockFormat tabs;
    QList<QTextOption::Tab> stops;
    stops.append(QTextOption::Tab(twipsToLayout(1440), QTextOption::LeftTab));
    stops.append(QTextOption::Tab(twipsToLayout(4320), QTextOption::CenterTab));
    stops.append(QTextOption::Tab(twipsToLayout(8640), QTextOption::RightTab));
    tabs.setTabPositions(stops);
    // An exact height of 360 twips, 18 pt, where the paragraph above has a percentage: the two
    // kinds are stored and dumped differently.
    tabs.setLineHeight(twipsToLayout(360), QTextBlockFormat::FixedHeight);
    tabs.setBackground(QColor(230, 230, 230));
    c.insertBlock(tabs, plain);
    c.insertText(QStringLiteral("Autos\tExpte.\tFecha"), plain);

    // A numbered list with a second level, and a bullet list.
    QTextBlockFormat item;
    c.insertBlock(item, plain);
    c.insertText(QStringLiteral("Primero"), plain);
    QTextListFormat numbered;
    numbered.setStyle(QTextListFormat::ListDecimal);
    numbered.setIndent(1);
    // `createList` makes the paragraph the cursor is in the first item, so the text and its block
    // have to be there beforehand.
    QTextList* list = c.createList(numbered);
    c.insertBlock(item, plain);
    c.insertText(QStringLiteral("Segundo"), plain);
    // A block inserted with `item` has no list in its format and so does not join the one above;
    // without this line "Segundo" would be a plain paragraph.
    list->add(c.block());
    c.insertBlock(item, plain);
    c.insertText(QStringLiteral("Sub a"), plain);
    QTextListFormat sub;
    sub.setStyle(QTextListFormat::ListLowerAlpha);
    sub.setIndent(2);
    // Qt has no levels inside a list: the second level is a list of its own with a deeper indent,
    // and it breaks into the numbered one.
    c.createList(sub);
    c.insertBlock(item, plain);
    c.insertText(QStringLiteral("Viñeta"), plain);
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    bullets.setIndent(1);
    c.createList(bullets);

    // A table with a merged header, a cell background and a picture.
    QTextBlockFormat after;
    c.insertBlock(after, plain);
    c.insertText(QStringLiteral("Tabla:"), plain);
    QTextTableFormat tf;
    tf.setHeaderRowCount(1);
    tf.setBorder(1);
    tf.setCellSpacing(0);
    tf.setCellPadding(twipsToLayout(108));
    tf.setBorderCollapse(true);
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, twipsToLayout(2880)),
                                  QTextLength(QTextLength::FixedLength, twipsToLayout(2880)),
                                  QTextLength(QTextLength::FixedLength, twipsToLayout(2880))});
    // After the two merges the nine places hold six cells: one across the top, three that begin in
    // the second row and two in the third. `cellAt(1, 2)` and `cellAt(2, 2)` are then the same
    // cell.
    QTextTable* table = c.insertTable(3, 3, tf);
    table->mergeCells(0, 0, 1, 3);
    table->mergeCells(1, 2, 2, 1);
    auto cellText = [&](int r, int col, const QString& s, const QTextCharFormat& f) {
        QTextCursor cc = table->cellAt(r, col).firstCursorPosition();
        cc.insertText(s, f);
    };
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    cellText(0, 0, QStringLiteral("Encabezado unido"), bold);
    cellText(1, 0, QStringLiteral("A"), plain);
    cellText(1, 1, QStringLiteral("B"), plain);
    cellText(2, 0, QStringLiteral("C"), plain);
    cellText(2, 1, QStringLiteral("D"), plain);
    QTextTableCell shaded = table->cellAt(1, 2);
    // `setFormat` replaces the whole format of a cell, so the current one is read, changed and put
    // back. The loop below does the same, which is how this cell keeps its colour and alignment
    // when it is marked as kept.
    QTextTableCellFormat sf = shaded.format().toTableCellFormat();
    sf.setBackground(QColor(200, 230, 255));
    sf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    shaded.setFormat(sf);
    // The second row may not break across pages: its three cells begin in it and say so.
    for (int col = 0; col < 3; ++col) {
        QTextTableCell kept = table->cellAt(1, col);
        QTextTableCellFormat kf = kept.format().toTableCellFormat();
        kf.setProperty(kRowKeptProperty, true);
        kept.setFormat(kf);
    }
    // The PNG has 32 x 24 pixels and is given a size of 48 x 36, so a reader that takes the size
    // from the pixels gets it wrong. A second paragraph follows it in the same cell.
    QTextCursor pc = shaded.firstCursorPosition();
    pc.insertImage(makeImageFormat(doc.get(), samplePng(32, 24), "png", 48, 36));
    pc.insertBlock();
    pc.insertText(QStringLiteral("foto"), plain);

    // The table's last position is inside its last cell, and the next block is the paragraph Qt
    // keeps after a table. That one is formatted in place, so no empty paragraph is left between
    // the table and the page break.
    c = table->lastCursorPosition();
    c.movePosition(QTextCursor::NextBlock);
    QTextBlockFormat pb;
    pb.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    pb.setAlignment(Qt::AlignRight);
    c.setBlockFormat(pb);
    c.setBlockCharFormat(plain);
    c.insertText(QStringLiteral("Nueva página "), plain);
    c.insertImage(makeImageFormat(doc.get(), sampleJpeg(20, 10), "jpeg", 40, 20));
    // The document ends with an empty paragraph whose 9 pt is held by the paragraph alone, since
    // it has no text to carry it.
    c.insertBlock(QTextBlockFormat(), fmt(QStringLiteral("Arial"), 9));
    return doc;
}

// In WordprocessingML the properties of a section stand in its last paragraph, and those of the
// last section at the end of the body. The second section names no header or footer and so takes
// those of the first; the third does the same unless `lastHasItsOwnHeader` gives it a header, and
// its footer is still the first one's.
QByteArray threeSectionDocx(bool lastHasItsOwnHeader) {
    const QByteArray ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The text goes into the XML as it is, so a caller must not pass `&` or `<`. `properties` is
    // ready XML, and when it is empty the paragraph has no `w:pPr` at all.
    const auto paragraph = [](const QByteArray& text, const QByteArray& properties = {}) {
        return "<w:p>" + (properties.isEmpty() ? QByteArray() : "<w:pPr>" + properties + "</w:pPr>") +
               "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
    };
    const QByteArray margins = "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
                               "w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>";
    // 12240 x 15840 twips are 8.5 x 11 inches. The second section swaps the two numbers and also
    // says `landscape`; the margins are the same inch in each section.
    const QByteArray portrait = "<w:pgSz w:w=\"12240\" w:h=\"15840\"/>" + margins;
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document " + ns + "><w:body>" +
        paragraph("PRIMERA seccion, en una hoja vertical.") +
        paragraph("Fin de la primera.", "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId8\"/>"
                                        "<w:footerReference w:type=\"default\" r:id=\"rId9\"/>" +
                                            portrait + "</w:sectPr>") +
        paragraph("SEGUNDA seccion, en una hoja apaisada de dos columnas.") +
        paragraph("Fin de la segunda.", "<w:sectPr><w:type w:val=\"nextPage\"/><w:pgSz w:w=\"15840\" "
                                        "w:h=\"12240\" w:orient=\"landscape\"/>" +
                                            margins + "<w:cols w:num=\"2\" w:space=\"720\"/></w:sectPr>") +
        paragraph("TERCERA seccion, otra vez vertical.") + "<w:sectPr>" +
        (lastHasItsOwnHeader ? QByteArray("<w:headerReference w:type=\"default\" r:id=\"rId10\"/>")
                             : QByteArray()) +
        "<w:type w:val=\"nextPage\"/>" + portrait + "</w:sectPr></w:body></w:document>";
    const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:hdr " + ns + ">" +
                              paragraph("Estudio Quarnel y Asociados") + "</w:hdr>";
    const QByteArray footer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:ftr " + ns + ">" +
                              paragraph("Pie del estudio") + "</w:ftr>";
    // The ids must match the `r:id` of the references above, and the targets are relative to
    // `word/`. `rId10` and its header are in the package whether or not the third section names
    // them, so the flag changes the document part alone.
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId8\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
        "Target=\"header1.xml\"/><Relationship Id=\"rId9\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
        "Target=\"footer1.xml\"/><Relationship Id=\"rId10\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
        "Target=\"header2.xml\"/></Relationships>";
    const QByteArray annexHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:hdr " + ns + ">" +
                                   paragraph("Anexo documental") + "</w:hdr>";
    // A part's relationships are found by its name: those of `word/document.xml` have to lie at
    // `word/_rels/document.xml.rels`, or the headers and the footer are not reached.
    return writeZip({{QStringLiteral("word/document.xml"), document, true},
                     {QStringLiteral("word/_rels/document.xml.rels"), rels, true},
                     {QStringLiteral("word/header1.xml"), header, true},
                     {QStringLiteral("word/footer1.xml"), footer, true},
                     {QStringLiteral("word/header2.xml"), annexHeader, true}});
}

// Compares whole words as pdftotext cuts them, with punctuation attached: "primera" does not find
// "primera.".
bool PdfPage::has(const QString& word) const {
    return std::any_of(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == word; });
}

// The box of the first word that matches, in the order pdftotext gave them; a word repeated on the
// page has its later boxes passed over. An empty rectangle means the word is not there.
QRectF PdfPage::boxOf(const QString& word) const {
    for (const PdfWord& w : words)
        if (w.text == word) return w.box;
    return {};
}

// Looks for the program on the PATH and does not run it; without it `pdfPages` has nothing to
// read.
bool popplerThere() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The pages in their order, each with its size and words. The list is empty when the tool did not
// end in its time, so a caller should check that there are pages before taking one.
std::vector<PdfPage> pdfPages(const QString& pdfPath) {
    QProcess p;
    // The last "-" sends the result to standard output, so no file is left to clean up.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath, QStringLiteral("-")});
    std::vector<PdfPage> pages;
    // However loaded the machine, the tool is given its time, up to the tests' own bound.
    if (!testtime::ended(p)) return pages;
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    // One expression for both tags, so that a single pass meets pages and words in the order of
    // the output. A page fills groups 1 and 2, a word groups 3 to 7, and the groups of the other
    // tag stay empty.
    static const QRegularExpression item(
        QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|<word xMin=\"([\\d.]+)\" "
                       "yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = item.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        // A page's width has at least one character, so group 1 is empty just for a word. The word
        // goes to the page opened last; one that came before any page would have nowhere to go and
        // is dropped.
        if (!m.captured(1).isEmpty()) {
            pages.push_back({QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()), {}});
        } else if (!pages.empty()) {
            // Built from two corners, least and greatest, in points from the top left of the page,
            // so y grows downwards.
            const QRectF box(QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()),
                             QPointF(m.captured(5).toDouble(), m.captured(6).toDouble()));
            pages.back().words.push_back({m.captured(7), box});
        }
    }
    return pages;
}

// `pages` counts rounds of content; how many sheets they fill is up to the layout. Each round has
// five paragraphs, with a table added when p % 3 is 1 and a picture when p % 4 is 2. With three
// rounds, the first is text alone, the second has a table and the third a picture; round 10 is the
// first with both.
QByteArray longRtf(int pages) {
    // Encoded once and repeated for each picture, so the time goes into the text and not into
    // making PNGs.
    const QByteArray png = samplePng(160, 120).toHex();
    QByteArray r;
    r += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
         "{\\f1\\fswiss\\fcharset0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;\\red192\\green0\\blue0;}\r\n"
         "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\r\n";
    // About 16 paragraphs of ~90 words fill a page at 12 pt with 1.15 spacing.
    const QByteArray sentence =
        "El actor promueve demanda por cobro de pesos contra la demandada, en virtud de los hechos que se "
        "exponen y del derecho que se invoca, solicitando se haga lugar a la misma con costas. ";
    for (int p = 0; p < pages; ++p) {
        for (int i = 0; i < 5; ++i) {
            // Ten numbers are set aside for a round and five used, so no heading repeats: round 2
            // has "Punto 20" to "Punto 24". The amount further down, 1000 + p, is the same for the
            // five and tells the round.
            r += "\\pard\\qj\\fi720\\sa120\\sl276\\slmult1\\plain\\f0\\fs24 {\\b Punto " +
                 QByteArray::number(p * 10 + i) + ".} ";
            for (int k = 0; k < 3; ++k)
                r += sentence;
            r += "{\\i Se\\'f1or Juez} {\\cf2 \\u8364\\'80 " + QByteArray::number(1000 + p) + "}.\\par\r\n";
        }
        if (p % 3 == 1) {
            for (int row = 0; row < 6; ++row) {
                // RTF has no table as such, so each row brings its own definition. The last edge,
                // 9360, is the width of the text: 12240 less two margins of 1440.
                r += "\\trowd\\trgaph108\\clbrdrt\\brdrs\\brdrw10\\cellx3000\\clbrdrt\\brdrs\\brdrw10\\cellx6"
                     "000"
                     "\\clbrdrt\\brdrs\\brdrw10\\cellx9360\r\n";
                for (int col = 0; col < 3; ++col)
                    r += "\\pard\\intbl\\plain\\f1\\fs20 Celda " + QByteArray::number(row) + "," +
                         QByteArray::number(col) + "\\cell ";
                r += "\\row\r\n";
            }
        }
        if (p % 4 == 2) {
            // 160 x 120 pixels at 15 twips each make the goal of 2400 x 1800, as for the picture
            // in `wordFixture`.
            r += "\\pard\\qc\\plain{\\pict\\pngblip\\picw160\\pich120\\picwgoal2400\\pichgoal1800\r\n";
            for (int i = 0; i < png.size(); i += 128)
                r += png.mid(i, 128) + "\r\n";
            r += "}\\par\r\n";
        }
    }
    r += "}";
    return r;
}

namespace {

// A colour that is not set and an empty brush both print "-", while black set on purpose prints
// "#000000" and so counts as a difference. `name()` leaves transparency out.
QString colorText(const QBrush& b, bool present) {
    if (!present || b.style() == Qt::NoBrush) return QStringLiteral("-");
    return b.color().name();
}

// One text for how characters look. A family or size that is not set is taken from the document's
// font, so text that spells out the default and text that leaves it unsaid come out alike. Sizes
// are in half points, as Word files keep them: 10.5 pt is 21. Arial at 12 pt in bold gives
// "Arial/24 b u0 v0 c0 fg- bg- ", with the link's address at the end if there is one.
QString charText(const QTextCharFormat& f, const QFont& def) {
    QStringList families = f.fontFamilies().toStringList();
    const QString family = families.isEmpty() ? def.family() : families.first();
    const double pt = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : def.pointSizeF();
    QTextCharFormat::UnderlineStyle us = f.underlineStyle();
    // An underline may be held as a plain flag without a style; it counts as a single line, so the
    // two ways of saying it print the same.
    if (us == QTextCharFormat::NoUnderline && f.fontUnderline()) us = QTextCharFormat::SingleUnderline;
    return QStringLiteral("%1/%2%3%4%5 u%6 v%7 c%8 fg%9 bg%10 %11")
        .arg(family)
        .arg(std::lround(pt * 2))
        .arg(f.fontWeight() >= 600 ? QStringLiteral(" b") : QString())
        .arg(f.fontItalic() ? QStringLiteral(" i") : QString())
        .arg(f.fontStrikeOut() ? QStringLiteral(" s") : QString())
        .arg(int(us))
        .arg(int(f.verticalAlignment()))
        .arg(int(f.fontCapitalization()))
        .arg(colorText(f.foreground(), f.hasProperty(QTextFormat::ForegroundBrush)))
        .arg(colorText(f.background(), f.hasProperty(QTextFormat::BackgroundBrush)))
        .arg(f.isAnchor() ? f.anchorHref() : QString());
}

// Lengths print as whole twips, so fractions of a twip do not make two dumps differ.
int tw(double px) {
    return layoutToTwips(px);
}

// One line for the paragraph, then one for each run of text or picture in it. The indent is the
// one that takes effect, whether it came as a margin or as indent steps.
void dumpBlock(const QTextBlock& b, QStringList& out, const QString& indent) {
    const QTextDocument* doc = b.document();
    const QTextBlockFormat f = b.blockFormat();
    double left = f.leftMargin();
    double first = f.textIndent();
    QString list;
    if (QTextList* l = b.textList()) {
        // A list's indent is in steps of the document's indent width: with a width of 40, a
        // second-level list adds 80 to the margin. The first line's indent prints as 0 in a list,
        // so how far a number hangs is not compared.
        left += l->format().indent() * doc->indentWidth();
        first = 0;
        const QTextListFormat lf = l->format();
        list = QStringLiteral(" list%1/%2#%3").arg(int(lf.style())).arg(lf.indent()).arg(l->itemNumber(b));
        // Numbers other than "1." and a start other than 1, where the list has them.
        if (lf.hasProperty(QTextFormat::ListNumberPrefix) || lf.hasProperty(QTextFormat::ListNumberSuffix))
            list += QStringLiteral(" '%1#%2'").arg(lf.numberPrefix(), lf.numberSuffix());
        if (lf.hasProperty(kListStartProperty))
            list += QStringLiteral(" from%1").arg(lf.intProperty(kListStartProperty));
    } else {
        left += f.indent() * doc->indentWidth();
    }
    QString tabs;
    for (const QTextOption::Tab& t : f.tabPositions())
        tabs += QStringLiteral(" tab%1:%2").arg(int(t.type)).arg(tw(t.position));
    // After `lh` come the kind of line height and its value: a percentage stays a number
    // ("1:150"), the others are in twips. The last three texts are filled in by one call, so a
    // percent sign in one of them, as in a link's address, is not taken for a place to fill.
    // `mark[...]` is the look of the paragraph's end, the one trace of a font in an empty
    // paragraph.
    QString line =
        QStringLiteral("%1P a%2 li%3 fi%4 ri%5 sb%6 sa%7 lh%8:%9%10%11 bg%12%13%14 mark[%15]")
            .arg(indent)
            .arg(int(f.alignment() & Qt::AlignHorizontal_Mask))
            .arg(tw(left))
            .arg(tw(first))
            .arg(tw(f.rightMargin()))
            .arg(tw(f.topMargin()))
            .arg(tw(f.bottomMargin()))
            .arg(f.lineHeightType())
            .arg(f.lineHeightType() == QTextBlockFormat::ProportionalHeight ? std::lround(f.lineHeight())
                                                                            : tw(f.lineHeight()))
            .arg((f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) ? QStringLiteral(" pb")
                                                                             : QString())
            .arg(QString(f.boolProperty(wordproc::kKeepLinesProperty) ? QStringLiteral(" keep") : QString()) +
                 (f.boolProperty(wordproc::kKeepNextProperty) ? QStringLiteral(" keepnext") : QString()) +
                 (f.nonBreakableLines() ? QStringLiteral(" nowrap") : QString()))
            .arg(colorText(f.background(), f.hasProperty(QTextFormat::BackgroundBrush)))
            .arg(list, tabs, charText(b.charFormat(), doc->defaultFont()));
    out << line;
    // Runs: neighbouring fragments that look the same are one run.
    QString lastAttr;
    QString text;
    // Writes the pending text under `lastAttr`, so it must be called before `lastAttr` takes the
    // next run's look. With no text pending it writes nothing.
    auto flush = [&] {
        if (!text.isEmpty()) out << indent + QStringLiteral("  {") + lastAttr + QStringLiteral("} ") + text;
        text.clear();
    };
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const QTextCharFormat cf = frag.charFormat();
        if (cf.isImageFormat()) {
            // The text before the picture goes out first, which keeps the lines in the order of
            // the document.
            flush();
            const QTextImageFormat img = cf.toImageFormat();
            // The picture's bytes are shown by the first eight digits of their MD5. A picture
            // encoded anew, even with the same pixels, therefore shows as a change.
            const WpImageData data = imageData(doc, img);
            out << indent + QStringLiteral("  IMG %1x%2 %3 %4")
                                .arg(tw(img.width()))
                                .arg(tw(img.height()))
                                .arg(QString::fromLatin1(data.kind))
                                .arg(QString::fromLatin1(
                                    QCryptographicHash::hash(data.bytes, QCryptographicHash::Md5)
                                        .toHex()
                                        .left(8)));
            lastAttr.clear();
            continue;
        }
        const QString attr = charText(cf, doc->defaultFont());
        if (attr != lastAttr) flush();
        lastAttr = attr;
        text += frag.text();
    }
    // The last run has no fragment after it to push it out.
    flush();
}

// Declared ahead because `dumpTable` calls it for what lies in a cell and it calls `dumpTable` for
// a table, to any depth.
void dumpFrame(const QTextFrame* frame, QStringList& out, const QString& indent);

// A cell's own lines, top, left, bottom and right (width in twips, style, colour), where it has
// them; most cells take the table's grid.
QString cellBorders(const QTextTableCellFormat& f) {
    // The numbers are ids of QTextFormat properties and not values, so the loop can ask the same
    // three questions of each side. A side with neither width nor style is left out.
    struct Side {
        int width, style, brush;
    };
    const Side sides[] = {{QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
                           QTextFormat::TableCellTopBorderBrush},
                          {QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
                           QTextFormat::TableCellLeftBorderBrush},
                          {QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
                           QTextFormat::TableCellBottomBorderBrush},
                          {QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
                           QTextFormat::TableCellRightBorderBrush}};
    QStringList out;
    for (const Side& s : sides) {
        if (!f.hasProperty(s.width) && !f.hasProperty(s.style)) continue;
        out << QStringLiteral("%1/%2/%3")
                   .arg(tw(f.doubleProperty(s.width)))
                   .arg(f.intProperty(s.style))
                   .arg(colorText(f.brushProperty(s.brush), f.hasProperty(s.brush)));
    }
    return out.isEmpty() ? QString() : QStringLiteral(" lines[%1]").arg(out.join(QLatin1Char(' ')));
}

// A line for the table, then one for each cell with its content three spaces further in. A column
// whose width is not fixed prints -1, whatever its length says.
void dumpTable(const QTextTable* t, QStringList& out, const QString& indent) {
    const QTextTableFormat tf = t->format();
    QStringList widths;
    for (const QTextLength& l : tf.columnWidthConstraints())
        widths << QString::number(l.type() == QTextLength::FixedLength ? tw(l.rawValue()) : -1);
    // A grid other than the thin one shows its width.
    const QString grid = tf.border() > 0 && tw(tf.border()) != tw(1)
                             ? QStringLiteral(" line%1").arg(tw(tf.border()))
                             : QString();
    // The places are numbered by the order of the arguments and not by where they stand: the
    // grid's width, %6, prints right after the border. Keep the two in step when adding a field.
    out << indent + QStringLiteral("TABLE %1x%2 border%3%6 header%5 widths[%4]")
                        .arg(t->rows())
                        .arg(t->columns())
                        .arg(tf.border() > 0 ? 1 : 0)
                        .arg(widths.join(QLatin1Char(',')))
                        .arg(tf.headerRowCount())
                        .arg(grid);
    for (int r = 0; r < t->rows(); ++r)
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            // `cellAt` gives a merged cell for each place it covers; it is written once, at its
            // first row and column. The 3 x 3 table of `formattedDocument` thus gives six CELL
            // lines.
            if (cell.row() != r || cell.column() != c) continue;
            const QTextTableCellFormat cf = cell.format().toTableCellFormat();
            out << indent + QStringLiteral(" CELL %1,%2 span%3x%4 bg%5 va%6%7%8")
                                .arg(r)
                                .arg(c)
                                .arg(cell.rowSpan())
                                .arg(cell.columnSpan())
                                .arg(colorText(cf.background(), cf.hasProperty(QTextFormat::BackgroundBrush)))
                                .arg(int(cf.verticalAlignment()))
                                .arg(cellBorders(cf))
                                .arg(cf.boolProperty(wordproc::kRowKeptProperty) ? QStringLiteral(" kept")
                                                                                 : QString());
            // At each step the iterator is either on a frame, such as a table inside the cell, or
            // on a paragraph; `currentFrame` is null for the latter.
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (it.currentFrame())
                    dumpFrame(it.currentFrame(), out, indent + QStringLiteral("   "));
                else
                    dumpBlock(it.currentBlock(), out, indent + QStringLiteral("   "));
            }
        }
}

// A frame that is not a table adds no line of its own: its content prints at the same indent, as
// if it stood in the parent.
void dumpFrame(const QTextFrame* frame, QStringList& out, const QString& indent) {
    if (auto* t = qobject_cast<const QTextTable*>(frame)) {
        dumpTable(t, out, indent);
        return;
    }
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame())
            dumpFrame(child, out, indent);
        else
            dumpBlock(it.currentBlock(), out, indent);
    }
}

} // namespace

// Covers the content of the root frame; page size, margins and other settings of the whole
// document are not in it, so a test of those must ask for them itself. A null document gives
// "(none)", which makes a comparison fail with a readable text.
QString dump(const QTextDocument* doc) {
    if (!doc) return QStringLiteral("(none)");
    QStringList out;
    dumpFrame(doc->rootFrame(), out, QString());
    return out.join(QLatin1Char('\n'));
}

} // namespace wptest
