// A command interpreter: a long switch on the command byte, every case with
// its own action on a small set of registers.
const char script[] = {'S', 5, 'A', 3, 'M', 4, 'D', 3, 'X', 0x0F, 'L', 2, 'R', 1, 'N', 0, 'I', 0, 'C', 0, 'O', 0x81, 'Z', 0, 'P', 9, 'A', 250, 'Q', 0};

char acc;
char reg;
int total;
char unknown;
char pushed[4];
char sp;

// expect acc = 250
// expect reg = 245
// expect16 total = 1815
// expect unknown = 0
// expect pushed = 9 0 0 0
// expect sp = 1

void main(void)
{
    char pc;
    char op;
    char arg;
    char running;
    acc = 0;
    reg = 0;
    total = 0;
    unknown = 0;
    sp = 0;
    pushed[0] = 0;
    pushed[1] = 0;
    pushed[2] = 0;
    pushed[3] = 0;
    pc = 0;
    running = 1;
    // Only the Q command ends this loop. Nothing checks pc against the table's length, so the
    // script must hold a Q.
    while (running) {
        op = script[pc];
        pc++;
        // An operand is fetched even for commands that ignore it, so each entry needs a filler
        // byte to keep pc on opcodes.
        arg = script[pc];
        pc++;
        switch (op) {
        case 'S':
            acc = arg;
            break;
        case 'A':
            acc = acc + arg;
            break;
        case 'M':
            acc = acc * arg;
            break;
        case 'D':
            acc = acc / arg;
            break;
        case 'X':
            acc = acc ^ arg;
            break;
        case 'L':
            // The shift count is fixed; arg is not read here or in R.
            acc = acc << 2;
            break;
        case 'R':
            acc = acc >> 1;
            break;
        case 'N':
            acc = ~acc;
            break;
        case 'I':
            reg++;
            break;
        case 'C':
            reg = acc;
            break;
        case 'O':
            acc = acc | arg;
            break;
        case 'Z':
            // Clearing acc afterwards makes the addition below the switch add 0, so 245 is counted
            // once.
            total = total + acc;
            acc = 0;
            break;
        case 'P':
            // A push onto a full stack is dropped silently.
            if (sp < 4) {
                pushed[sp] = arg;
                sp++;
            }
            break;
        case 'Q':
            running = 0;
            break;
        default:
            unknown++;
            break;
        }
        // Runs for Q too, since its break leaves only the switch: 1565 + 250 = 1815.
        total = total + acc;
    }
asm: end_of_test
    while (1) ;
}
