// A ledger of `count` entries in the JSON the import reads, spread over 120 monthly cycles: six
// categories in turn, incomes of 1800–2099 € and expenses of 1–91 €. `dateOf(i)` gives the i-th
// entry's date ("YYYY-MM-DD"), so each benchmark picks where its cycles lie.
export function ledgerText(count, dateOf) {
  const categories = [
    ["Revenus", "Salaire"],
    ["Besoin", "Courses"],
    ["Envie", "Restaurant divers"],
    ["Développement", "Livres"],
    ["Épargne", "Livret"],
    ["Hors budget", "Autre"],
  ];
  const transactions = [];
  for (let i = 0; i < count; i++) {
    const date = dateOf(i);
    const [panier, sousCategorie] = categories[i % 6];
    transactions.push({
      id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
      date,
      description: `Opération ${i}`,
      montant: panier === "Revenus" ? 1800 + (i % 300) : -((i % 9000) / 100 + 1),
      panier,
      sousCategorie,
      updatedAt: `${date}T12:00:00.000Z`,
    });
  }
  return JSON.stringify({ version: 1, transactions });
}
