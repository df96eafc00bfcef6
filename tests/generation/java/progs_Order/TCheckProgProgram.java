
//Vindra Program Template Plugin
//QVL2Java Compiler Version v1.72 20050106

package plumex.korvalde.templates.progs_Order;

import plumex.korvalde.kernel.*;
import plumex.korvalde.ws.tools.*;
import java.util.*;


public class TCheckProgProgram extends Program
{

public String getQVL()
{
  return "<PROGRAM NAME=\"CheckProg\"/>";
}

public String getName()
{
  return "CheckProg";
}

public String getCompileDate()
{
  return "2005-01-06 12:00:00.000";
}

public void SetupJob(IJob Job)
{
  Map Input = Job.getInput();

//setup the commands
  String command;
long tStart = new Date().getTime();
try {
int amount;
amount = Integer.valueOf((String)Input.get("amount")).intValue();
String mode;
if (null == Input.get("mode")) { mode = "slow"; } else { mode = (String) Input.get("mode");
 };char flag;
if (null == Input.get("flag")) { flag = 'n'; } else { flag = Char.valueOf((String)Input.get("flag")).charValue();
 };double rate;
rate = Double.valueOf((String)Input.get("rate")).doubleValue();
boolean urgent;
urgent = Boolean.valueOf((String)Input.get("urgent")).booleanValue();
char grade;
String memo = "none";

//User provided code begins here
grade = (amount > 100 && flag != 'x') ? 'A' : 'B';
if (urgent || rate > 2.5) memo = mode + " order";
//User provided code ends here
Job.getOutput().put("grade",String.valueOf(grade));
Job.getOutput().put("memo",memo);

  Job.setExitCode(0);
}
catch(Exception e)
{  Job.getOutput().put(Box.StdError,e.getMessage());
  Job.setExitCode(-3);
}
long tEnd = new Date().getTime();
Job.getOutput().put(Box.RealTime, String.valueOf((float)(tEnd - tStart)/1000));


Job.setExpectOutput(true);

}
}
