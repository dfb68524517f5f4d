# A typed script using the module as its users do; mypy --strict checks it against the installed stub.
import numpy as np
import numpy.typing as npt

import kalvo

table = kalvo.LevelTable([[99.0, 20.0, None], [30.0, 0.0, 45.0]], pin_ref=-10.0)
level: float | None = table.level(1, 2, drive=-4.0)
rows: kalvo.Records = kalvo.segments(44, 26, 40, 3, 3, levels=table, drive=-4.0, floor=70.0)
spurs: npt.NDArray[np.float64] = kalvo.sweep(44, 26, 40, 3, 3).fin
bandpass = kalvo.Filter("bandpass:butterworth:order=3:f1=150:f2=300", unit="MHz")
loss: float = bandpass.attenuation(200.0)
losses: npt.NDArray[np.float64] = bandpass.attenuation(np.linspace(100.0, 400.0, 7))
tuned: kalvo.TuneResult = kalvo.tune((88.0, 108.0), 10.7, 0.2, "high", order=5)
plan = kalvo.Plan.from_json('{"kalvo_plan": 1, "input": {"min": 2000, "max": 2050}, "stages": '
                            '[{"lo": 1800, "wanted": [1, -1], "mx": 2, "nx": 2}]}')
paths: kalvo.Records = plan.run("chain")
print(len(rows), spurs.size, loss, losses.size, len(tuned.responses), len(paths), level)
