/* The option codes of Vondra_put_Option and Vondra_get_Option (the camera object's
 * putAccessoryOption and get_Option), and the model flags of VondraModel.flags.
 *
 * A code has one of three forms: a plain code (one setting each), an indexed code whose top
 * byte names a table (family) and whose low 24 bits are the index into it, and the raw
 * black level, which is tested before the family split. A code not listed here is refused
 * with VONDRA_E_INVALIDARG by both calls.
 *
 * Plain C: no include is needed, and every name is a macro usable in a switch. */
#ifndef VONDRA_OPTIONS_H
#define VONDRA_OPTIONS_H

/* ---- stream, threading, connection and bookkeeping --------------------------------- */
#define VONDRA_OPTION_NOFRAME_TIMEOUT 0x01u        /* 0 off, 1 automatic, else ms (500 or more) */
#define VONDRA_OPTION_THREAD_PRIORITY 0x02u        /* 0 to 3 */
#define VONDRA_OPTION_RAW 0x04u                    /* 0 off, 1 raw, -1 the second raw form */
#define VONDRA_OPTION_HISTOGRAM 0x05u              /* continuous histogram callback */
#define VONDRA_OPTION_FRAMERATE 0x11u              /* software frame-rate limit, 0 to 63, 0 off */
#define VONDRA_OPTION_MULTITHREAD 0x16u
#define VONDRA_OPTION_FACTORY 0x1Fu                /* write-only: factory settings */
#define VONDRA_OPTION_DEVICE_RESET 0x22u           /* write-only */
#define VONDRA_OPTION_NOPACKET_TIMEOUT 0x2Bu       /* ms, 500 or more */
#define VONDRA_OPTION_RELOAD 0x2Fu
#define VONDRA_OPTION_CALLBACK_THREAD 0x30u
#define VONDRA_OPTION_FRONTEND_DEQUE_LENGTH 0x31u  /* 2 to 1024 */
#define VONDRA_OPTION_OPEN_RESULT 0x3Bu            /* read-only */
#define VONDRA_OPTION_FLUSH 0x3Du                  /* write-only */
#define VONDRA_OPTION_FRAMES_HELD_BACK 0x3Eu       /* read-only */
#define VONDRA_OPTION_DUMP_CFG 0x3Fu
#define VONDRA_OPTION_BACKEND_DEQUE_LENGTH 0x41u   /* 2 to 1024 */
#define VONDRA_OPTION_FREE_FRONT_BUFFERS 0x45u     /* read-only */
#define VONDRA_OPTION_QUEUED_BACK_BUFFERS 0x46u    /* read-only */
#define VONDRA_OPTION_PACKET_COUNT 0x47u           /* read-only */
#define VONDRA_OPTION_FILTERWHEEL_SLOT 0x48u       /* accessories only */
#define VONDRA_OPTION_FILTERWHEEL_POSITION 0x49u   /* accessories only */
#define VONDRA_OPTION_GIGE_TIMEOUT 0x5Au           /* 0 automatic, 1 off, 2 on */
#define VONDRA_OPTION_EEPROM_SIZE 0x5Bu            /* read-only, the answer is the result */
#define VONDRA_OPTION_GVCP_TIMEOUT 0x71u
#define VONDRA_OPTION_GVCP_RETRY 0x72u
#define VONDRA_OPTION_GVSP_WAIT_PERCENT 0x73u
#define VONDRA_OPTION_ZERO_PADDING 0x78u
#define VONDRA_OPTION_UPTIME 0x79u                 /* read-only */
#define VONDRA_OPTION_FRONT_OVERFLOW_COUNT 0x84u   /* read-only */
#define VONDRA_OPTION_BACK_OVERFLOW_COUNT 0x85u    /* read-only */
#define VONDRA_OPTION_RESERVED_QUERY 0x1002u
#define VONDRA_OPTION_GVSP_LOST 0x1007u
#define VONDRA_OPTION_GVCP_LOST 0x1008u

/* ---- image, format and pipeline ---------------------------------------------------- */
#define VONDRA_OPTION_BITDEPTH 0x06u
#define VONDRA_OPTION_LINEAR 0x09u
#define VONDRA_OPTION_CURVE 0x0Au
#define VONDRA_OPTION_TRIGGER 0x0Bu
#define VONDRA_OPTION_RGB 0x0Cu                    /* output format 0 to 5 */
#define VONDRA_OPTION_COLORMATRIX 0x0Du
#define VONDRA_OPTION_WBGAIN 0x0Eu
#define VONDRA_OPTION_AUTOEXP_POLICY 0x10u
#define VONDRA_OPTION_DEMOSAIC 0x12u
#define VONDRA_OPTION_DEMOSAIC_VIDEO 0x13u
#define VONDRA_OPTION_DEMOSAIC_STILL 0x14u
#define VONDRA_OPTION_BLACKLEVEL 0x15u
#define VONDRA_OPTION_BINNING 0x17u
#define VONDRA_OPTION_ROTATE 0x18u
#define VONDRA_OPTION_PIXEL_FORMAT 0x1Au
#define VONDRA_OPTION_FFC 0x1Bu                    /* flat-field status */
#define VONDRA_OPTION_DFC 0x1Du                    /* dark-field status */
#define VONDRA_OPTION_SHARPENING 0x1Eu
#define VONDRA_OPTION_UPSIDE_DOWN 0x23u
#define VONDRA_OPTION_AUTOEXP_THRESHOLD 0x29u
#define VONDRA_OPTION_BYTEORDER 0x2Au
#define VONDRA_OPTION_DEFECT_PIXEL 0x40u
#define VONDRA_OPTION_AUTOEXPOSURE_PERCENT 0x4Au
#define VONDRA_OPTION_ANTI_SHUTTER 0x4Bu
#define VONDRA_OPTION_AUTOEXP_STATE 0x50u          /* read-only */
#define VONDRA_OPTION_AUTOEXPO_TRIGGER 0x51u
#define VONDRA_OPTION_DYNAMIC_DEFECT 0x56u
#define VONDRA_OPTION_AUTOEXP_EXPOTIME_DAMP 0x60u
#define VONDRA_OPTION_AUTOEXP_GAIN_DAMP 0x61u
#define VONDRA_OPTION_PSEUDO_COLOR_START 0x63u
#define VONDRA_OPTION_PSEUDO_COLOR_END 0x64u
#define VONDRA_OPTION_PSEUDO_COLOR_ENABLE 0x65u
#define VONDRA_OPTION_FPNC 0x67u                   /* fixed-pattern-noise status */
#define VONDRA_OPTION_AUTOEXP_OVEREXP_POLICY 0x68u
#define VONDRA_OPTION_AWB_CONTINUOUS 0x6Cu
#define VONDRA_OPTION_AUTOEXP_THLD_TRIGGER 0x7Du
#define VONDRA_OPTION_DEFECT_HW 0x1005u
#define VONDRA_OPTION_DEFECT_SW 0x1006u
#define VONDRA_OPTION_RAW_BLACKLEVEL 0x80000015u   /* black level in sensor units */

/* ---- camera hardware ---------------------------------------------------------------- */
#define VONDRA_OPTION_FAN 0x07u
#define VONDRA_OPTION_TEC 0x08u
#define VONDRA_OPTION_TECTARGET 0x0Fu
#define VONDRA_OPTION_CG 0x19u                     /* conversion gain */
#define VONDRA_OPTION_DDR_DEPTH 0x1Cu
#define VONDRA_OPTION_TEC_VOLTAGE 0x20u            /* read-only */
#define VONDRA_OPTION_TEC_VOLTAGE_MAX 0x21u
#define VONDRA_OPTION_FOCUSPOS 0x24u
#define VONDRA_OPTION_AFMODE 0x25u
#define VONDRA_OPTION_AFPOSITION 0x27u             /* read-only */
#define VONDRA_OPTION_TESTPATTERN 0x28u
#define VONDRA_OPTION_PRECISE_FRAMERATE_MAX 0x2Cu  /* read-only */
#define VONDRA_OPTION_PRECISE_FRAMERATE 0x2Du
#define VONDRA_OPTION_BANDWIDTH 0x2Eu
#define VONDRA_OPTION_PRECISE_FRAMERATE_MIN 0x32u  /* read-only */
#define VONDRA_OPTION_SEQUENCER_ONOFF 0x33u
#define VONDRA_OPTION_SEQUENCER_NUMBER 0x34u
#define VONDRA_OPTION_DENOISE 0x35u
#define VONDRA_OPTION_HEATER_MAX 0x36u             /* read-only */
#define VONDRA_OPTION_HEAT 0x37u
#define VONDRA_OPTION_LOW_NOISE 0x38u
#define VONDRA_OPTION_POWER 0x39u                  /* read-only */
#define VONDRA_OPTION_GLOBAL_RESET 0x3Au
#define VONDRA_OPTION_LIGHTSOURCE_MAX 0x42u        /* read-only */
#define VONDRA_OPTION_LIGHTSOURCE 0x43u
#define VONDRA_OPTION_HEARTBEAT 0x44u
#define VONDRA_OPTION_CHAMBER_HT 0x4Cu             /* read-only: chamber humidity and temperature */
#define VONDRA_OPTION_ENV_HT 0x4Du                 /* read-only: environment humidity and temperature */
#define VONDRA_OPTION_EXPOSURE_PRE_DELAY 0x4Eu
#define VONDRA_OPTION_EXPOSURE_POST_DELAY 0x4Fu
#define VONDRA_OPTION_LINE_PRE_DELAY 0x52u
#define VONDRA_OPTION_LINE_POST_DELAY 0x53u
#define VONDRA_OPTION_TEC_VOLTAGE_RANGE 0x54u      /* read-only */
#define VONDRA_OPTION_HIGH_FULLWELL 0x55u
#define VONDRA_OPTION_HDR_KB 0x57u
#define VONDRA_OPTION_HDR_THRESHOLD 0x58u
#define VONDRA_OPTION_OVERCLOCK_MAX 0x5Cu          /* read-only */
#define VONDRA_OPTION_OVERCLOCK 0x5Du
#define VONDRA_OPTION_RESET_SENSOR 0x5Eu           /* write-only */
#define VONDRA_OPTION_ISP 0x5Fu
#define VONDRA_OPTION_MOTOR_NUMBER 0x62u
#define VONDRA_OPTION_LOW_POWERCONSUMPTION 0x66u
#define VONDRA_OPTION_READOUT 0x69u
#define VONDRA_OPTION_TAILLIGHT 0x6Au
#define VONDRA_OPTION_LENSSTATE 0x6Bu
#define VONDRA_OPTION_TECTARGET_RANGE 0x6Du        /* read-only */
#define VONDRA_OPTION_CDS 0x6Eu
#define VONDRA_OPTION_LOW_POWER_EXPOTIME 0x6Fu
#define VONDRA_OPTION_ZERO_OFFSET 0x70u
#define VONDRA_OPTION_RESET_SEQ_TIMESTAMP 0x74u    /* write-only */
#define VONDRA_OPTION_TRIGGER_CANCEL_MODE 0x75u
#define VONDRA_OPTION_MECHANICAL_SHUTTER 0x76u
#define VONDRA_OPTION_DEVICE_VALUE_119 0x77u       /* read-only */
#define VONDRA_OPTION_BITRANGE 0x7Au
#define VONDRA_OPTION_MODE_SEQ_TIMESTAMP 0x7Bu
#define VONDRA_OPTION_TIMED_TRIGGER_NUM 0x7Cu
#define VONDRA_OPTION_LANE 0x7Eu
#define VONDRA_OPTION_BIAS_VOLTAGE 0x7Fu
#define VONDRA_OPTION_BIAS_VOLTAGE_RANGE 0x80u     /* read-only */
#define VONDRA_OPTION_DEVICE_VALUE_129 0x81u       /* read-only */
#define VONDRA_OPTION_DEVICE_VALUE_130 0x82u       /* read-only */
#define VONDRA_OPTION_DEVICE_VALUE_131 0x83u       /* read-only */
#define VONDRA_OPTION_DEVICE_VALUE_134 0x86u       /* read-only */
#define VONDRA_OPTION_LINE_LENGTH 0x87u
#define VONDRA_OPTION_SCAN_DIRECTION 0x88u
#define VONDRA_OPTION_DIGITAL_GAIN 0x1001u
#define VONDRA_OPTION_FPNC_HW 0x1003u
#define VONDRA_OPTION_HDR_GAIN 0x1004u             /* high 16 bits, low 16 bits */

/* ---- indexed codes: family OR index ------------------------------------------------- */
#define VONDRA_OPTION_FAMILY_MASK 0xFF000000u
#define VONDRA_OPTION_INDEX_MASK 0x00FFFFFFu
#define VONDRA_OPTION_SEQUENCER_EXPOTIME 0x01000000u
#define VONDRA_OPTION_SEQUENCER_EXPOGAIN 0x02000000u
#define VONDRA_OPTION_EVENT_HARDWARE 0x04000000u   /* index 0: the camera's own event switch */
#define VONDRA_OPTION_MOTOR_POS 0x10000000u
#define VONDRA_OPTION_TIMED_TRIGGER_LOW 0x20000000u
#define VONDRA_OPTION_TIMED_TRIGGER_HIGH 0x40000000u

/* ---- model flags (VondraModel.flags, 64 bits) -------------------------------------- */
#define VONDRA_FLAG_CMOS 0x1ull                    /* CMOS sensor */
#define VONDRA_FLAG_CCD_PROGRESSIVE 0x2ull
#define VONDRA_FLAG_CCD_INTERLACED 0x4ull
#define VONDRA_FLAG_ROI_HARDWARE 0x8ull
#define VONDRA_FLAG_MONO 0x10ull
#define VONDRA_FLAG_BIN_SKIP 0x20ull               /* bin/skip mode selectable */
#define VONDRA_FLAG_USB30 0x40ull
#define VONDRA_FLAG_TEC_TARGET 0x80ull             /* cooler with a target temperature */
#define VONDRA_FLAG_USB30_OVER_USB20 0x100ull
#define VONDRA_FLAG_ST4 0x200ull                   /* guide port */
#define VONDRA_FLAG_SENSOR_TEMPERATURE 0x400ull    /* sensor temperature readable */
#define VONDRA_FLAG_HIGH_FULLWELL 0x800ull
#define VONDRA_FLAG_RAW10 0x1000ull
#define VONDRA_FLAG_RAW12 0x2000ull
#define VONDRA_FLAG_RAW14 0x4000ull
#define VONDRA_FLAG_RAW16 0x8000ull
#define VONDRA_FLAG_FAN 0x10000ull
#define VONDRA_FLAG_TEC_ONOFF 0x20000ull           /* cooler that switches on and off */
#define VONDRA_FLAG_ISP 0x40000ull                 /* image processor in the device */
#define VONDRA_FLAG_TRIGGER_SOFTWARE 0x80000ull
#define VONDRA_FLAG_TRIGGER_EXTERNAL 0x100000ull
#define VONDRA_FLAG_TRIGGER_SINGLE 0x200000ull     /* one frame a software trigger */
#define VONDRA_FLAG_BLACKLEVEL 0x400000ull
#define VONDRA_FLAG_AUTO_FOCUS 0x800000ull         /* lens controller */
#define VONDRA_FLAG_NO_USAGE_MONITOR 0x1000000ull
#define VONDRA_FLAG_DDR 0x2000000ull               /* frame memory in the device */
#define VONDRA_FLAG_CONVERSION_GAIN 0x4000000ull
#define VONDRA_FLAG_YUV411 0x8000000ull
#define VONDRA_FLAG_VUYY 0x10000000ull
#define VONDRA_FLAG_YUV444 0x20000000ull
#define VONDRA_FLAG_RGB888 0x40000000ull
#define VONDRA_FLAG_RAW8 0x80000000ull
#define VONDRA_FLAG_GMCY8 0x100000000ull
#define VONDRA_FLAG_GMCY12 0x200000000ull
#define VONDRA_FLAG_UYVY 0x400000000ull
#define VONDRA_FLAG_CONVERSION_GAIN_HDR 0x800000000ull
#define VONDRA_FLAG_GLOBAL_SHUTTER 0x1000000000ull
#define VONDRA_FLAG_FOCUS_MOTOR 0x2000000000ull
#define VONDRA_FLAG_PRECISE_FRAMERATE 0x4000000000ull
#define VONDRA_FLAG_HEATER 0x8000000000ull
#define VONDRA_FLAG_LOW_NOISE 0x10000000000ull
#define VONDRA_FLAG_LEVELRANGE_HARDWARE 0x20000000000ull
#define VONDRA_FLAG_EVENTS 0x40000000000ull        /* hardware events and heartbeat */
#define VONDRA_FLAG_LIGHTSOURCE 0x80000000000ull
#define VONDRA_FLAG_FILTER_WHEEL 0x100000000000ull /* accessory */
#define VONDRA_FLAG_GIGE 0x1E00000000000ull        /* any of the four network-transport bits */
#define VONDRA_FLAG_FOCUS_ADAPTER 0x2000000000000ull /* accessory */
#define VONDRA_FLAG_NO_IMAGE 0x4000000000000ull    /* accessory without images */
#define VONDRA_FLAG_CAMERA_LINK 0x8000000000000ull
#define VONDRA_FLAG_FRAME_GRABBER 0x10000000000000ull
#define VONDRA_FLAG_RAW12PACK 0x20000000000000ull
#define VONDRA_FLAG_SELF_TRIGGER 0x40000000000000ull
#define VONDRA_FLAG_RAW11 0x80000000000000ull
#define VONDRA_FLAG_CONVERSION_GAIN_3 0x100000000000000ull /* third conversion-gain level */
#define VONDRA_FLAG_RAW10PACK 0x200000000000000ull
#define VONDRA_FLAG_USB32 0x400000000000000ull
#define VONDRA_FLAG_USB32_OVER_USB30 0x800000000000000ull

#endif /* VONDRA_OPTIONS_H */
