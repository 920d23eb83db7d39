// Draws the brand mark: a shopping bag with a red handle and a "Z" whose diagonal is a
// rising sales line, and the full logo with the word mark under it.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kBleu(0x06, 0x47, 0xC8);
const QColor kBleuClair(0x2F, 0x6F, 0xF0);
const QColor kRouge(0xE8, 0x13, 0x24);

// The mark inside `box` (a square). `fond` fills the bag, `trait` draws the Z.
void dessinerMarque(QPainter& p, const QRectF& box, const QColor& fond, const QColor& trait, bool degrade) {
    const qreal s = box.width();
    const qreal x = box.left();
    const qreal y = box.top();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Handle: a red arch above the bag.
    QPen anse(kRouge, s * 0.075, Qt::SolidLine, Qt::RoundCap);
    p.setPen(anse);
    p.setBrush(Qt::NoBrush);
    const QRectF arc(x + s * 0.33, y + s * 0.07, s * 0.34, s * 0.34);
    p.drawArc(arc, 0, 180 * 16);
    p.drawLine(QPointF(arc.left(), arc.center().y()), QPointF(arc.left(), y + s * 0.30));
    p.drawLine(QPointF(arc.right(), arc.center().y()), QPointF(arc.right(), y + s * 0.30));

    // Bag: slightly wider at the bottom, generous corners.
    QPainterPath sac;
    sac.moveTo(x + s * 0.20, y + s * 0.28);
    sac.lineTo(x + s * 0.80, y + s * 0.28);
    sac.lineTo(x + s * 0.86, y + s * 0.84);
    sac.quadTo(x + s * 0.87, y + s * 0.93, x + s * 0.78, y + s * 0.93);
    sac.lineTo(x + s * 0.22, y + s * 0.93);
    sac.quadTo(x + s * 0.13, y + s * 0.93, x + s * 0.14, y + s * 0.84);
    sac.closeSubpath();
    p.setPen(Qt::NoPen);
    if (degrade) {
        QLinearGradient g(QPointF(x, y + s * 0.28), QPointF(x + s, y + s * 0.93));
        g.setColorAt(0, kBleuClair);
        g.setColorAt(1, fond);
        p.setBrush(g);
    } else {
        p.setBrush(fond);
    }
    p.drawPath(sac);

    // The Z: top bar, rising diagonal drawn as a sales line, bottom bar.
    QPen z(trait, s * 0.075, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(z);
    QPainterPath lettre;
    lettre.moveTo(x + s * 0.33, y + s * 0.44);
    lettre.lineTo(x + s * 0.67, y + s * 0.44);
    lettre.lineTo(x + s * 0.33, y + s * 0.79);
    lettre.lineTo(x + s * 0.67, y + s * 0.79);
    p.drawPath(lettre);
    // A red dot at the end of the bottom bar: the brand's accent.
    p.setPen(Qt::NoPen);
    p.setBrush(kRouge);
    p.drawEllipse(QPointF(x + s * 0.74, y + s * 0.79), s * 0.045, s * 0.045);
    p.restore();
}

QImage marqueSeule(int cote) {
    QImage image(cote, cote, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // On the brand-blue splash the bag is white and the Z blue.
    dessinerMarque(p, QRectF(0, 0, cote, cote), Qt::white, kBleu, false);
    return image;
}

QImage logoComplet(int largeur, int hauteur) {
    QImage image(largeur, hauteur, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal cote = hauteur * 0.62;
    dessinerMarque(p, QRectF((largeur - cote) / 2.0, 0, cote, cote), kBleu, Qt::white, true);

    QFont nom(QStringLiteral("DejaVu Sans"));
    nom.setBold(true);
    nom.setPixelSize(int(hauteur * 0.20));
    p.setFont(nom);
    p.setPen(kBleu);
    p.drawText(QRectF(0, cote, largeur, hauteur * 0.24), Qt::AlignCenter, QStringLiteral("ZelVan"));

    QFont sousTitre(QStringLiteral("DejaVu Sans"));
    sousTitre.setBold(true);
    sousTitre.setPixelSize(int(hauteur * 0.085));
    sousTitre.setLetterSpacing(QFont::PercentageSpacing, 135);
    p.setFont(sousTitre);
    p.setPen(kRouge);
    p.drawText(QRectF(0, cote + hauteur * 0.24, largeur, hauteur * 0.13), Qt::AlignCenter,
               QStringLiteral("ROZUDUDU"));
    return image;
}

QImage icone(int cote) {
    QImage image(cote, cote, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBleu);
    p.drawRoundedRect(QRectF(0, 0, cote, cote), cote * 0.22, cote * 0.22);
    dessinerMarque(p, QRectF(cote * 0.12, cote * 0.10, cote * 0.76, cote * 0.76), Qt::white, kBleu, false);
    return image;
}
} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    const QString dossier = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/images");
    QDir().mkpath(dossier);
    bool ok = true;
    ok &= logoComplet(760, 600).save(dossier + QStringLiteral("/logo_zelvan_commerce.png"));
    ok &= marqueSeule(512).save(dossier + QStringLiteral("/logo_zelvan_commerce_icon_foreground.png"));
    ok &= icone(256).save(dossier + QStringLiteral("/logo_zelvan_commerce_icon.png"));
    return ok ? 0 : 1;
}
