#pragma once

#include <QString>
#include <optional>

namespace zelvan {

// How product labels are printed: the medium ("A4_1", "A4_2", "A4_3", "THERMIQUE_58" or
// "THERMIQUE_80"), the size key of `TaillesEtiquetteProduit`, the printed items and the first
// cell used on the first A4 sheet. A value: built once, then changed only through `copyWith`.
// The page margins and the gap between labels are fixed for every configuration.
class ConfigurationEtiquetteProduit {
public:
    struct Champs {
        QString format = QStringLiteral("A4_3");
        QString taille = QStringLiteral("50x30");
        bool afficherCommerce = true;
        bool afficherNomProduit = true;
        bool afficherPrix = true;
        bool afficherCategorie = false;
        bool afficherUnite = false;
        // Offered on the configuration page; no label prints a date.
        bool afficherDate = false;
        int positionDepart = 1;
    };
    // The fields `copyWith` changes; an absent one keeps its value (named ones only, as in
    // `copyWith({.format = "A4_1", .positionDepart = 3})`).
    struct Modifications {
        std::optional<QString> format = std::nullopt;
        std::optional<QString> taille = std::nullopt;
        std::optional<bool> afficherCommerce = std::nullopt;
        std::optional<bool> afficherNomProduit = std::nullopt;
        std::optional<bool> afficherPrix = std::nullopt;
        std::optional<bool> afficherCategorie = std::nullopt;
        std::optional<bool> afficherUnite = std::nullopt;
        std::optional<bool> afficherDate = std::nullopt;
        std::optional<int> positionDepart = std::nullopt;
    };

    static constexpr double margeHorizontaleMm = 5.0;
    static constexpr double margeVerticaleMm = 5.0;
    static constexpr double espacementMm = 2.0;

    ConfigurationEtiquetteProduit() = default;
    explicit ConfigurationEtiquetteProduit(Champs champs) : m_champs(std::move(champs)) {}

    ConfigurationEtiquetteProduit copyWith(const Modifications& m) const;

    const QString& format() const { return m_champs.format; }
    const QString& taille() const { return m_champs.taille; }
    bool afficherCommerce() const { return m_champs.afficherCommerce; }
    bool afficherNomProduit() const { return m_champs.afficherNomProduit; }
    bool afficherPrix() const { return m_champs.afficherPrix; }
    bool afficherCategorie() const { return m_champs.afficherCategorie; }
    bool afficherUnite() const { return m_champs.afficherUnite; }
    bool afficherDate() const { return m_champs.afficherDate; }
    int positionDepart() const { return m_champs.positionDepart; }
    const Champs& champs() const { return m_champs; }

    // "THERMIQUE_58" and "THERMIQUE_80"; every other format is an A4 sheet.
    static bool estThermique(const QString& format);

private:
    Champs m_champs;
};

} // namespace zelvan
