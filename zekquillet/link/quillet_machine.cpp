/*
 * Programs or reads a whole chip as a chain of short steps over one serial link. start() opens the
 * port, the caller then calls tick() after the milliseconds last returned until it gets -1, and
 * finish() settles the result. The steps share m_job: step picks the switch case, next walks
 * through the caller's image, and counter holds first the tries for FUSEX and later the words
 * still to move. A result other than RESULT_OK stops the ticks.
 */
#include "zekquillet/link/quillet_machine.h"

#include <utility>

namespace quillet {

namespace {

// FUSEX is written at most five times: the first try and four more while the
// counter is still above this floor.
constexpr std::uint16_t FUSEX_TRIES_START = 34;
// A failure at 34, 33, 32 or 31 takes one off and tries again; a failure at 30 ends the run.
constexpr std::uint16_t FUSEX_TRIES_FLOOR = 30;
// The unsigned counter must land exactly on 0, so the chip's word count has to be a multiple of
// this and of READ_BLOCK, as 512 is (16 or 8 blocks).
constexpr int PROGRAM_BLOCK = 32;
constexpr int READ_BLOCK = 64;
// Added for the FUSEX and FUSE blocks: a setting of 50 becomes 250, and 60 becomes 255 because the
// time byte stops there.
constexpr int CONFIG_BLOCK_EXTRA_MS = 200;

}  // namespace

// The image stays the caller's and must outlive the run: reading fills it, and programming changes
// its FUSEX word.
QuilletMachine::QuilletMachine(std::int32_t mode, std::uint16_t* image, std::string settings_file)
    : m_settings(std::move(settings_file)) {
    m_job.mode = mode;
    m_job.image = image;
}

QuilletMachine::~QuilletMachine() { finish(); }

void QuilletMachine::status(const char* text) {
    if (on_status) on_status(text);
}

void QuilletMachine::progress() {
    const int size = m_job.mode == MODE_PROGRAM ? quillet_image_memory_words(m_job.image)
                                                : quillet_memory_words(m_job.image[IMAGE_FUSEX]);
    // The share left is rounded down, so the first 32 of 512 words show as 100 - 93 = 7, and the
    // last block gives exactly 100.
    if (on_progress) on_progress(100 - m_job.counter * 100 / size);
}

int QuilletMachine::fail(std::int32_t result) {
    m_job.result = result;
    return -1;
}

int QuilletMachine::start() {
    m_job.link = std::make_unique<CSX_Quillet>();
    if (m_job.link->open(setting_port(m_settings)) != RESULT_OK) return fail(RESULT_PORT);
    if (m_job.mode == MODE_PROGRAM) {
        m_job.counter = FUSEX_TRIES_START;
        status("Erasing...");
    } else {
        status("Reading...");
    }
    return FIRST_TICK_MS;
}

int QuilletMachine::tick() {
    // A cancel() between two ticks takes effect here, before another byte is sent.
    if (m_finished || m_job.result != RESULT_OK) return -1;
    return m_job.mode == MODE_PROGRAM ? program_step() : read_step();
}

int QuilletMachine::program_step() {
    CSX_Quillet& link = *m_job.link;
    std::uint16_t* image = m_job.image;
    const int time = setting_programming_time(m_settings);
    std::int32_t r = RESULT_OK;
    switch (m_job.step) {
    case 0: {
        if ((r = quillet_hello(link)) != RESULT_OK) return fail(r);
        // The merge needs the chip's own value first: 0x0F0 in the image and 0xF83 in the chip
        // give 0xFF0, which stays in the caller's image.
        std::uint16_t chip_fusex = 0;
        if ((r = quillet_read_chip(link, chip_fusex)) != RESULT_OK) return fail(r);
        // Bits 7 to 11 of FUSEX belong to the chip and are never changed.
        image[IMAGE_FUSEX] = static_cast<std::uint16_t>((image[IMAGE_FUSEX] & 0x07F) | (chip_fusex & 0xF80));
        r = quillet_erase(link, setting_erase_time(m_settings));
        status("Programming...");
        if (r != RESULT_OK) return fail(r);
        break;
    }
    case 1:
        if ((r = quillet_send_byte(link, 2)) != RESULT_OK) return fail(r);
        break;
    case 2:
        if ((r = quillet_status(link, 100)) != RESULT_OK) return fail(r);
        break;
    case 3:
        r = quillet_write_block(link, &image[IMAGE_FUSEX], 1, time, CONFIG_BLOCK_EXTRA_MS);
        if (r != RESULT_OK) {
            if (m_job.counter <= FUSEX_TRIES_FLOOR) return fail(r);
            --m_job.counter;
            if ((r = quillet_hello(link)) != RESULT_OK) return fail(r);
            // Back to sending command 2, as the retry starts with a new hello and a new sequence;
            // returning here skips the ++step below.
            m_job.step = 1;
            return PROGRAM_TICK_MS;
        }
        break;
    case 4:
        if ((r = quillet_write_block(link, &image[IMAGE_FUSE], 1, time, CONFIG_BLOCK_EXTRA_MS)) != RESULT_OK)
            return fail(r);
        m_job.counter = quillet_image_memory_words(image);
        m_job.next = &image[IMAGE_PROGRAM];
        break;
    default:
        if (m_job.counter != 0) {
            if ((r = quillet_write_block(link, m_job.next, PROGRAM_BLOCK, time, 0)) != RESULT_OK) return fail(r);
            m_job.next += PROGRAM_BLOCK;
            m_job.counter = static_cast<std::uint16_t>(m_job.counter - PROGRAM_BLOCK);
            progress();
            break;
        }
        // The ID words lie before the program words in the image but go last on the wire.
        if ((r = quillet_write_block(link, &image[IMAGE_ID], 16, time, 0)) != RESULT_OK) return fail(r);
        if ((r = quillet_close_blocks(link)) != RESULT_OK) return fail(r);
        m_finished = true;
        return -1;
    }
    ++m_job.step;
    return PROGRAM_TICK_MS;
}

int QuilletMachine::read_step() {
    CSX_Quillet& link = *m_job.link;
    std::uint16_t* image = m_job.image;
    std::int32_t r = RESULT_OK;
    switch (m_job.step) {
    case 0:
        // Reading counts a programmer that does not answer its hello as a
        // port that cannot be used, whatever the hello found wrong.
        if (quillet_hello(link) != RESULT_OK) return fail(RESULT_PORT);
        if ((r = quillet_send_byte(link, 3)) != RESULT_OK) return fail(r);
        break;
    case 1:
        if ((r = quillet_status(link, 100)) != RESULT_OK) return fail(r);
        if ((r = quillet_read_block(link, &image[IMAGE_CONFIG], 3)) != RESULT_OK) return fail(r);
        // FUSEX has just come in with the configuration words and decides how much to read.
        m_job.counter = quillet_memory_words(image[IMAGE_FUSEX]);
        m_job.next = &image[IMAGE_PROGRAM];
        break;
    default:
        if (m_job.counter != 0) {
            if ((r = quillet_read_block(link, m_job.next, READ_BLOCK)) != RESULT_OK) return fail(r);
            m_job.next += READ_BLOCK;
            m_job.counter = static_cast<std::uint16_t>(m_job.counter - READ_BLOCK);
            progress();
            break;
        }
        if ((r = quillet_read_block(link, &image[IMAGE_ID], 16)) != RESULT_OK) return fail(r);
        if ((r = quillet_close_blocks(link)) != RESULT_OK) return fail(r);
        m_finished = true;
        return -1;
    }
    ++m_job.step;
    return READ_TICK_MS;
}

void QuilletMachine::cancel() {
    if (!m_finished && m_job.result == RESULT_OK) m_job.result = RESULT_CANCELLED;
}

void QuilletMachine::finish() {
    if (!m_job.link) return;
    if (m_job.link->is_open() && m_job.result == RESULT_OK) {
        // The end command can still fail and turn a completed run into a failed one, so result()
        // is final only after this.
        m_job.result = quillet_end(*m_job.link);
        if (m_job.result == RESULT_OK) m_job.result = quillet_send_zero(*m_job.link);
    }
    // The link's close() sends a 0 byte of its own, so a success ends with two and a cancelled run
    // with one.
    m_job.link->close();
    m_job.link.reset();
    m_finished = true;
}

}  // namespace quillet
