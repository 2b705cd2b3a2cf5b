// Reads a JSON array as its text arrives in pieces, handing out each batch of complete
// elements as soon as its text is in, so a long list can be shown while the rest arrives and
// is never parsed in one long stretch. Anything that is not a well-formed array makes it
// give up (`failed`), as does an element longer than the page takes in (`tooLong`).
// The longest element taken in: a mod entry is a few hundred characters. A longer one (an
// endless text) would be scanned again with every piece that adds to it.
export const MAX_ELEMENT_MIB = 1;
const MAX_ELEMENT_CHARS = MAX_ELEMENT_MIB * 1024 * 1024;

export class JsonArrayStream {
  private pending = ""; // text after the last complete element
  private scanned = 0; // how far `pending` has been scanned
  private depth = 0; // 0 before the opening "[", 1 inside it, more inside an element
  private inString = false;
  private escaped = false;
  private closed = false; // the closing "]" has been read
  private count = 0;
  failed = false;
  // The failure was an element longer than MAX_ELEMENT_CHARS.
  tooLong = false;

  // Takes the next piece of text; answers the elements completed by it, in order.
  push(text: string): unknown[] {
    if (this.failed) return [];
    this.pending += text;
    const s = this.pending;
    let cut = -1; // the end of the last complete element in `s`
    let start = 0; // where the elements not yet handed out begin
    let element = 0; // where the element being scanned begins
    // An element ends at i: one past the bound makes the whole array too long to take in.
    const ends = (i: number) => {
      if (i - element > MAX_ELEMENT_CHARS) this.tooLong = true;
      element = i + 1;
      cut = i;
    };
    for (let i = this.scanned; i < s.length; i++) {
      const c = s.charCodeAt(i);
      if (this.inString) {
        if (this.escaped) this.escaped = false;
        else if (c === 0x5c) this.escaped = true;
        else if (c === 0x22) this.inString = false;
        continue;
      }
      if (c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09) continue;
      if (this.closed) return this.fail();
      if (this.depth === 0) {
        if (c !== 0x5b) return this.fail();
        this.depth = 1;
        start = element = i + 1;
        continue;
      }
      if (c === 0x22) this.inString = true;
      else if (c === 0x7b || c === 0x5b) this.depth++;
      else if (c === 0x7d || c === 0x5d) {
        this.depth--;
        if (this.depth === 0) {
          this.closed = true;
          ends(i);
        }
      } else if (c === 0x2c && this.depth === 1) ends(i);
      if (this.tooLong) return this.fail();
    }
    // All of `s` has been scanned; what is kept of it need not be scanned again.
    if (cut < 0) {
      if (s.length - element > MAX_ELEMENT_CHARS) {
        this.tooLong = true;
        return this.fail();
      }
      this.pending = s.slice(start);
      this.scanned = this.pending.length;
      return [];
    }
    const body = s.slice(start, cut).trim();
    this.pending = s.slice(cut + 1);
    this.scanned = this.pending.length;
    if (body === "") return this.count === 0 && this.closed ? [] : this.fail();
    try {
      const elements = JSON.parse(`[${body}]`) as unknown[];
      this.count += elements.length;
      return elements;
    } catch {
      return this.fail();
    }
  }

  // Whether the text so far was one whole array.
  complete(): boolean {
    return !this.failed && this.closed && this.pending.trim() === "" && !this.inString;
  }

  private fail(): unknown[] {
    this.failed = true;
    this.pending = "";
    return [];
  }
}
