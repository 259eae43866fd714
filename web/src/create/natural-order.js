// Natural order of archive entry names: digit runs by value, letters without
// regard to case or accents.
const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

export function compareNatural(a, b) {
  return collator.compare(a, b);
}
