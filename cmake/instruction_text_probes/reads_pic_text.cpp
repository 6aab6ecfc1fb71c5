// A PIC pass that counts a table's entries by their text: the check refuses
// it.
bool begins_with(const char* text, const char* prefix);

int entries(const char* const* lines, int count) {
    int n = 0;
    while (n < count && begins_with(lines[n], "\tretlw")) ++n;
    return n;
}
