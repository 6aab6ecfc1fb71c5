//Defines for microcontroller

//PIC Functions
#pragma CLOCK_FREQ 4000000
char TSD_LED1_LEDOn(char n);
void TSD_LED1_LEDOff();
void TSD_LED1_Pulse(char width, char gap);

char TSD_LED1_LEDOn(char n)
{
	PORTB = n;
	return n;
}

void TSD_LED1_LEDOff()
{
	PORTB = 0;
}

void TSD_LED1_Pulse(char width, char gap)
{
	PORTB = width;
	PORTB = gap;
}

//Macro function declarations
void TSM_INTERRUPT_PORTB();
void TSM_Blink();
void TSM_LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL();


//Variable declarations
char TSV_count = 0;
char TSV_d = 0;
char TSV_r = 0;
char TSV_v = 0;
char TSV_x = 0;
char TSV_y = 0;
char TSV_z = 0;

//Macro implementations

void TSM_INTERRUPT_PORTB()
{
	TSV_v = (TSV_v + 1);
}

void TSM_Blink()
{
	TRISB = TRISB & 0xfe;
	if (1) PORTB = PORTB | 0x01; else PORTB = PORTB & 0xfe;
	TRISB = TRISB & 0xfe;
	if (0) PORTB = PORTB | 0x01; else PORTB = PORTB & 0xfe;
TSC_Blink_B:
}

void TSM_LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL()
{
TSC_LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL_Z:
	if((TSV_y > 200))
	{
		TSV_y = (TSV_y - 1);
		goto TSC_LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL_Z;
	}
}


void main()
{
//PIC Initialisation

	TRISB = 0;
//Interrupt initialisation code
	TSV_x = (TSV_y + 1);
	TSV_z = (TSV_x * 3);
TSC_Main_A:
	TSV_x = TSV_x;
	TSV_y = 2;
	TRISB = 0xff;
	TSV_count = PORTB;
	TRISB = TRISB | 0x04;
	TSV_y = PORTB & 0x04;
	TRISA = TRISA | 0x13;
	TSV_d = PORTA & 0x13;
	TRISA = TRISA & 0xf7;
	if (TSV_v) PORTA = PORTA | 0x08; else PORTA = PORTA & 0xf7;
	TRISB = TRISB & 0xf0;
	PORTB = (PORTB & 0xf0) | (15 & 0x0f);
	TRISB = 0x00;
	PORTB = 'A';
	delay_ms(255);
	delay_ms(255);
	delay_ms(255);
	delay_ms(235);
	delay_s(TSV_d);
	asm movf PORTB, W
	clear_bit(INTCON, 0);
	set_bit(INTCON, 3);
	set_bit(INTCON, 7);
	if((TSV_count > 3))
	{
		TSV_r = TSD_LED1_LEDOn(5);
		goto TSC_Main_A;
	}
	else
	{
		TSM_Blink();
	}
	if((TSV_x == 5))
	{
		TSV_v = 0;
	}
	while((TSV_z < 10))
	{
		while(1)
		{
			TSD_LED1_LEDOff();
			clear_bit(INTCON, 3);
			if (!(TSV_x)) break;
		}
		TSV_z = (TSV_z + 1);
	}
	TSM_LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL();
mainendloop: goto mainendloop;
}

void interrupt(void)
{
	if (INTCON & 1)
	{
		INTCON = INTCON & 0xFE;
	}
	if ((INTCON & 0x09) == 0x09)
	{
		asm movf PORTB, W
		clear_bit(INTCON, 0);
		TSM_INTERRUPT_PORTB();
	}
}
