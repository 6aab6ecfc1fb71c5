// The exchange of pin levels and analogue values between the simulated chip
// and the attached components, once per step, and the component calls that
// the simulation makes. Components are visited in the document's order;
// entries whose component could not be made take no part. A failing member
// throws ComponentError naming the component and the member.
#pragma once

#include "components/interface/component.h"

class CKelvarDoc;
class KVAnalogueChannels;
class KVComponent;
class KVPort;

// Throws ComponentError when the result is a failure.
void check_component_result(tessarin::HRESULT result, const KVComponent& entry, const char* member);

// The ADC channels that analogue components' pins name are marked in use.
void MarkAnalogueChannels(const CKelvarDoc& document, KVAnalogueChannels& channels);
// Analogue components' values into their channels.
void ReadAnalogueInputs(const CKelvarDoc& document, KVAnalogueChannels& channels);
// The levels of the pins that digital components drive (direction ioInput)
// into the ports, marking those bits as driven.
void ReadComponentPins(const CKelvarDoc& document, KVPort& ports);
// Every pin of every digital component receives its port bit's level; an
// unconnected pin receives false.
void WriteComponentPins(const CKelvarDoc& document, const KVPort& ports);
